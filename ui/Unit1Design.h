// The main window's design: what TForm1 is built from, and what its tests expect of it.
// Controls in the order in which the window creates them: where two overlap, the later one lies
// above the earlier. Places are in the client area; all in pixels at 96 pixels per inch.
#pragma once

#include "FormDesign.h"

namespace form1 {

using enum framework::TControlKind;
constexpr int kNone = framework::kNoTabStop;

// clang-format off
inline constexpr framework::TControlDesign kControls[] = {
//   Control              Kind              Left Top  Width Height Design text                           Tab    Accessible name   Entry height
    {"Label1",            Label,            280, 640, 31,   13,    "Label1",                             kNone, "",               0},
    {"Button1",           Button,           280, 512, 193,  25,    "Сохранить",                          0,     "",               0},
    {"Button2",           Button,           280, 560, 193,  25,    "Загрузить",                          1,     "",               0},
    {"Memo1",             Memo,             0,   24,  889,  433,   "Memo1\r\n",                          2,     "Документ",       0},
    {"Memo2",             Memo,             488, 464, 401,  193,   "Memo2\r\n",                          3,     "Описание тега",  0},
    {"Button3",           Button,           280, 464, 193,  25,    "Вставить тег со всеми параметрами",  4,     "",               0},
    {"Button4",           Button,           280, 608, 193,  25,    "Просмотр результата",                5,     "",               0},
    {"Edit1",             Edit,             0,   0,   881,  21,    "Edit1",                              6,     "Адрес просмотра", 0},
    // Wholly under ListBox1, and ListBox2 is 0 pixels wide: out of sight, but the Tab key
    // reaches them, and a screen reader says what they hold.
    {"DirectoryListBox1", DirectoryListBox, 80,  496, 145,  97,    "",                                   7,     "Папка",          16},
    {"ListBox1",          ListBox,          0,   464, 273,  201,   "",                                   8,     "Теги",           13},
    {"ListBox2",          ListBox,          273, 464, 0,    1,     "",                                   9,     "Шаблоны тегов",  13},
    {"SaveDialog1",       SaveDialog,       0,   0,   0,    0,     "",                                   kNone, "",               0},
    {"OpenDialog1",       OpenDialog,       0,   0,   0,    0,     "",                                   kNone, "",               0},
};
// clang-format on

inline constexpr framework::TFormDesign kDesign{"Приложение к программе Ворсетка", 902, 693,
                                                kControls};

}  // namespace form1
