/*
 * Connects the main window's controls to the document and taglib functions. The handlers share
 * state through the controls themselves: Label1's caption carries the data directory from start-up
 * to each later description lookup.
 */
#include "Unit1.h"

#include "Document.h"
#include "Events.h"
#include "TagLibrary.h"
#include "Unit1Design.h"
#include "Unit2.h"

TForm1* Form1 = nullptr;

TForm1::TForm1() : TDesignedForm(form1::kDesign) {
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
    // Must come before the templates load, because that call reads the directory back from the
    // caption.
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
    // The index comes from ListBox1 but the items from ListBox2, so both lists must keep the same
    // order: index 3 takes template 3.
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
