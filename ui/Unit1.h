// The main window: the document editor, the tag list with its description pane, the buttons
// for the file commands, the insert and the preview, and the data directory's label.
#pragma once

#include "DesignedForm.h"
#include "Dialogs.h"
#include "DirectoryListBox.h"
#include "ListBox.h"
#include "Memo.h"
#include "StdCtrls.h"

class TForm1 : public framework::TDesignedForm {
public:
    // Builds the window from its design (Unit1Design.h), then runs FormCreate.
    TForm1();
    ~TForm1() override;

    // The controls of the design, which the window owns.
    framework::TLabel* const Label1 = Designed<framework::TLabel>("Label1");
    framework::TButton* const Button1 = Designed<framework::TButton>("Button1");
    framework::TButton* const Button2 = Designed<framework::TButton>("Button2");
    framework::TMemo* const Memo1 = Designed<framework::TMemo>("Memo1");
    framework::TMemo* const Memo2 = Designed<framework::TMemo>("Memo2");
    framework::TButton* const Button3 = Designed<framework::TButton>("Button3");
    framework::TButton* const Button4 = Designed<framework::TButton>("Button4");
    framework::TEdit* const Edit1 = Designed<framework::TEdit>("Edit1");
    framework::TDirectoryListBox* const DirectoryListBox1 =
        Designed<framework::TDirectoryListBox>("DirectoryListBox1");
    framework::TListBox* const ListBox1 = Designed<framework::TListBox>("ListBox1");
    framework::TListBox* const ListBox2 = Designed<framework::TListBox>("ListBox2");
    framework::TSaveDialog* const SaveDialog1 = Designed<framework::TSaveDialog>("SaveDialog1");
    framework::TOpenDialog* const OpenDialog1 = Designed<framework::TOpenDialog>("OpenDialog1");

    // The tag library, loaded from the folder current at start-up.
    void FormCreate();
    void Button1Click();      // save
    void Button2Click();      // open
    void Button3Click();      // insert the selected tag's template
    void Button4Click();      // preview the last saved or opened file
    void ListBox1Click();     // show the selected tag's description
    void ListBox1DblClick();  // the same
};

extern TForm1* Form1;
