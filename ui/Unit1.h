// The main window: the document editor, the tag list with its description pane, the buttons
// for the file commands, the insert and the preview, and the data directory's label.
#pragma once

#include <memory>

#include "Dialogs.h"
#include "DirectoryListBox.h"
#include "Form.h"
#include "ListBox.h"
#include "Memo.h"
#include "StdCtrls.h"

class TForm1 : public framework::TForm {
public:
    // Builds the window from its design, then runs FormCreate.
    TForm1();
    ~TForm1() override;

    // The controls, in the order in which the window creates them: later ones lie above
    // earlier ones, and the keyboard focus goes round them in this order.
    std::unique_ptr<framework::TLabel> Label1;
    std::unique_ptr<framework::TButton> Button1;
    std::unique_ptr<framework::TButton> Button2;
    std::unique_ptr<framework::TMemo> Memo1;
    std::unique_ptr<framework::TMemo> Memo2;
    std::unique_ptr<framework::TButton> Button3;
    std::unique_ptr<framework::TButton> Button4;
    std::unique_ptr<framework::TEdit> Edit1;
    std::unique_ptr<framework::TDirectoryListBox> DirectoryListBox1;
    std::unique_ptr<framework::TListBox> ListBox1;
    std::unique_ptr<framework::TListBox> ListBox2;
    std::unique_ptr<framework::TSaveDialog> SaveDialog1;
    std::unique_ptr<framework::TOpenDialog> OpenDialog1;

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
