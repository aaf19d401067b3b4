#include "Unit1.h"

#include "CodePage.h"
#include "Document.h"
#include "Events.h"
#include "TagLibrary.h"
#include "Unit2.h"

TForm1* Form1 = nullptr;

namespace {

template <class Control>
std::unique_ptr<Control> Place(framework::TForm& form, const char* name, int left, int top,
                               int width, int height) {
    auto control = std::make_unique<Control>(form);
    control->SetName(name);
    control->SetBounds(left, top, width, height);
    return control;
}

}  // namespace

TForm1::TForm1() : TForm(framework::Ansi("Приложение к программе Ворсетка")) {
    SetOuterSize(902, 693);

    Label1 = Place<framework::TLabel>(*this, "Label1", 280, 640, 31, 13);
    Label1->SetCaption("Label1");
    Button1 = Place<framework::TButton>(*this, "Button1", 280, 512, 193, 25);
    Button1->SetCaption(framework::Ansi("Сохранить"));
    Button2 = Place<framework::TButton>(*this, "Button2", 280, 560, 193, 25);
    Button2->SetCaption(framework::Ansi("Загрузить"));
    Memo1 = Place<framework::TMemo>(*this, "Memo1", 0, 24, 889, 433);
    Memo1->SetAccessibleName(framework::Ansi("Документ"));
    Memo1->Lines().SetText("Memo1\r\n");
    Memo2 = Place<framework::TMemo>(*this, "Memo2", 488, 464, 401, 193);
    Memo2->SetAccessibleName(framework::Ansi("Описание тега"));
    Memo2->Lines().SetText("Memo2\r\n");
    Button3 = Place<framework::TButton>(*this, "Button3", 280, 464, 193, 25);
    Button3->SetCaption(framework::Ansi("Вставить тег со всеми параметрами"));
    Button4 = Place<framework::TButton>(*this, "Button4", 280, 608, 193, 25);
    Button4->SetCaption(framework::Ansi("Просмотр результата"));
    Edit1 = Place<framework::TEdit>(*this, "Edit1", 0, 0, 881, 21);
    Edit1->SetAccessibleName(framework::Ansi("Адрес просмотра"));
    Edit1->SetText("Edit1");
    DirectoryListBox1 =
        Place<framework::TDirectoryListBox>(*this, "DirectoryListBox1", 80, 496, 145, 97);
    DirectoryListBox1->SetAccessibleName(framework::Ansi("Папка"));
    DirectoryListBox1->SetItemHeight(16);
    ListBox1 = Place<framework::TListBox>(*this, "ListBox1", 0, 464, 273, 201);
    ListBox1->SetAccessibleName(framework::Ansi("Теги"));
    ListBox1->SetItemHeight(13);
    ListBox2 = Place<framework::TListBox>(*this, "ListBox2", 273, 464, 0, 1);
    // Out of sight, but the Tab key reaches it: a screen reader says what it holds.
    ListBox2->SetAccessibleName(framework::Ansi("Шаблоны тегов"));
    ListBox2->SetItemHeight(13);
    SaveDialog1 = std::make_unique<framework::TSaveDialog>(*this);
    OpenDialog1 = std::make_unique<framework::TOpenDialog>(*this);

    Button1->OnClick = [this] { Button1Click(); };
    Button2->OnClick = [this] { Button2Click(); };
    Button3->OnClick = [this] { Button3Click(); };
    Button4->OnClick = [this] { Button4Click(); };
    ListBox1->OnClick = [this] { ListBox1Click(); };
    ListBox1->OnDblClick = [this] { ListBox1DblClick(); };

    framework::Fire([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    taglib::LoadTagNames(ListBox1->Items());
    Label1->SetCaption(taglib::DataDirectory(DirectoryListBox1->Directory()));
    taglib::LoadTemplates(Label1->Caption(), ListBox2->Items());
}

void TForm1::Button1Click() {
    document::Save(*SaveDialog1, Memo1->Lines());
}

void TForm1::Button2Click() {
    document::Open(*OpenDialog1, Memo1->Lines());
}

void TForm1::Button3Click() {
    document::InsertTemplate(ListBox2->Items(), ListBox1->ItemIndex(), Memo1->Lines());
}

void TForm1::Button4Click() {
    Edit1->SetText(document::PreviewFileName(*SaveDialog1, *OpenDialog1));
    Form2->ShowAndActivate();
    Form2->WebBrowser1->Navigate(Edit1->Text());
}

void TForm1::ListBox1Click() {
    taglib::ShowDescription(ListBox1->Items(), ListBox1->ItemIndex(), Label1->Caption(),
                            Memo2->Lines());
}

void TForm1::ListBox1DblClick() {
    ListBox1Click();
}
