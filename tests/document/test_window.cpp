// The window worked as a person works it: keys, clicks, the toolbar, the sheets.
#include "test_document_fixture.h"

#include "document/CategorySheet.h"
#include "document/CategoryTableModel.h"
#include "document/LabelSheet.h"
#include "document/RecordTableModel.h"
#include "encryption/PasswordSheet.h"
#include "platform/Defaults.h"
#include "platform/DocumentWindow.h"
#include "toolkit/QvColorUtilOSX.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

namespace {

// What a label shows: with a buddy an "&" marks the access key and "&&" is
// one "&"; markup is read only as rich text.
QString shownText(const QLabel* label)
{
    const QString text = label->text();
    // Text declared rich, or auto text that looks like markup, is rendered and read back as plain
    // text, so "<b>Fax</b> & Tel:" reads "Fax & Tel:".
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument rich;
        rich.setHtml(text);
        return rich.toPlainText();
    }
    // Without a buddy, Qt shows "&" literally, so the text is returned as it stands.
    if (!label->buddy())
        return text;
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An "&" is dropped and the next character kept, so "&&" gives one "&". "Tel & Fax:" would
        // read "Tel  Fax:" with two spaces, and a trailing lone "&" is dropped.
        if (text[i] == u'&' && ++i == text.size())
            break;
        shown += text[i];
    }
    return shown;
}

class WindowTest : public ContactsDocumentTest {
protected:
    void SetUp() override
    {
        ContactsDocumentTest::SetUp();
        // Sheets open while the test runs are handled here: a password sheet is kept for the test
        // to fill in, and a color dialog is given chosenColor and accepted with Return.
        responder.setSheetHandler([this](QDialog* sheet, QWidget*) {
            if (auto* password = qobject_cast<PasswordSheet*>(sheet))
                passwordSheet = password;
            if (auto* colors = qobject_cast<QColorDialog*>(sheet)) {
                colors->setCurrentColor(chosenColor);
                QTest::keyClick(colors, Qt::Key_Return);
            }
        });
    }

    void clickToolbar(const char* command)
    {
        QToolBar* toolbar = document->modernToolbar();
        // The toolbar's button is found through the window's action of the same command name; a
        // missing or disabled button fails the test rather than clicking nothing.
        auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(window->command(QLatin1String(command))));
        ASSERT_NE(button, nullptr) << command;
        ASSERT_TRUE(button->isEnabled()) << command;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(widget, key, modifiers);
        settle();
    }
    // Replaces a field's text by typing.
    void type(const char* field, const QString& text)
    {
        QWidget* widget = window->findChild<QWidget*>(QLatin1String(field));
        ASSERT_NE(widget, nullptr) << field;
        ASSERT_TRUE(widget->isVisible()) << field;
        QTest::mouseClick(widget, Qt::LeftButton);
        QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        const QStringList lines = text.split(u'\n');
        for (const QString& line : lines) {
            // The loop element's address is compared with the first element's, so Return is
            // pressed only between lines; "Lindenweg 4\n8004 Zurich" becomes two typed lines with
            // one Return.
            if (&line != &lines.front())
                QTest::keyClick(widget, Qt::Key_Return);
            QTest::keyClicks(widget, line);
        }
        settle();
    }
    QStringList listed() const
    {
        QStringList names;
        // Reads the rows through the table view's model, so it reports what the person sees after
        // filtering.
        const QAbstractItemModel* model = document->myTableView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->index(row, RecordTableModel::NameColumn).data().toString());
        return names;
    }
    void selectRow(int row)
    {
        QTableView* table = document->myTableView();
        const QRect cell = table->visualRect(table->model()->index(row, RecordTableModel::NameColumn));
        // The click lands in the viewport at the centre of the row's name cell, the way a mouse
        // selects the row.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        settle();
    }
    // As the window manager does when a sheet has gone (the offscreen platform has none).
    void backToWindow()
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    QWidget* shownPage() const { return window->findChild<QStackedWidget*>("recordModes")->currentWidget(); }
    void save(QWidget* widget, const char* name) const
    {
        // Screenshots go to the system temp directory, with the name as part of the file name.
        widget->grab().save(QStringLiteral("%1/calvorin-contacts-%2.png").arg(QDir::tempPath(), QLatin1String(name)));
    }

    MyDocument* document = nullptr;
    DocumentWindow* window = nullptr;
    // A QPointer, so it reads null once the sheet has been deleted.
    QPointer<PasswordSheet> passwordSheet;
    // Every color dialog opened during a test is answered with this color.
    QColor chosenColor = QColor(52, 101, 164);
};

} // namespace

TEST_F(WindowTest, APersonKeepsContactsInANewDocument)
{
    document = newDocument(false);
    window = document->window();
    window->resize(1000, 680);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    settle();

    // A new document asks for its password first.
    ASSERT_TRUE(passwordSheet);
    EXPECT_EQ(passwordSheet->kind(), PasswordSheet::Mandatory);
    // The same text in both fields is needed before the confirm button accepts it.
    QTest::keyClicks(passwordSheet->newPasswordField(), "correct horse");
    QTest::keyClicks(passwordSheet->retypePasswordField(), "correct horse");
    QTest::mouseClick(passwordSheet->confirmButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(document->plainPassword(), "correct horse");
    EXPECT_TRUE(responder.messageTexts().contains("Password accepted"));
    backToWindow();

    // Records come from the toolbar and are filled in in edit mode.
    clickToolbar("addRow");
    EXPECT_EQ(shownPage()->objectName(), "editPage");
    // A new record opens in edit mode with the cursor in the first-name field.
    EXPECT_EQ(QApplication::focusWidget(), window->findChild<QWidget*>("edit_firstName"));
    type("edit_firstName", "Anna");
    type("edit_lastName", "Berger");
    type("edit_emailPersonal", "anna@example.org");
    type("edit_addressPersonal", "Lindenweg 4\n8004 Zurich");
    EXPECT_EQ(listed(), QStringList{"Anna Berger"});
    const DictionaryRef anna = recordAt(document, 0);
    EXPECT_EQ(anna->objectForKey("emailPersonal").stringValue(), "anna@example.org");
    EXPECT_EQ(anna->objectForKey("addressPersonal").stringValue(), "Lindenweg 4\n8004 Zurich");
    EXPECT_TRUE(document->isDocumentEdited());

    clickToolbar("addRow");
    type("edit_firstName", "Marco");
    type("edit_lastName", "Rossi");
    type("edit_company", "Rossi & Figli");
    EXPECT_EQ(listed(), (QStringList{"Anna Berger", "Marco Rossi"}));

    // A category made in the sheet: added, renamed in place, recoloured.
    press(window, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    CategorySheet* sheet = document->myCategorySheet();
    ASSERT_NE(sheet, nullptr);
    QTableView* categoryTable = sheet->categoryTable();
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(categoryTable->model()->rowCount(), 2);
    EXPECT_EQ(categoryTable->currentIndex().row(), 1);
    // F2 edits the new row's name in place; Return then ends that edit and leaves the sheet open.
    press(categoryTable, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Work");
    press(editor, Qt::Key_Return);
    EXPECT_EQ(document->myCategorySheet(), sheet) << "Return ends the editing, not the sheet";
    const DictionaryRef work = categories(document)->arrangedObjectAt(1);
    EXPECT_EQ(nameOf(work), "Work");
    EXPECT_EQ(document->myActionPopup()->itemText(3), "Work") << "the filter lists the new name at once";
    // Right moves to the color cell, whose Return opens the color dialog that the sheet handler
    // answers with chosenColor.
    press(categoryTable, Qt::Key_Right);
    press(categoryTable, Qt::Key_Return);
    const QvColor badge = QvColorUtilOSX::NSColorFromDict(work->objectForKey("cat_backColor"));
    EXPECT_EQ(badge.toQColor().rgb(), chosenColor.rgb());
    save(sheet, "category-sheet");
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(document->myCategorySheet(), nullptr);
    backToWindow();

    // Marco goes into Work through the record's category pop-up.
    QComboBox* recordCategory = document->recordCategoryPopup();
    recordCategory->setFocus();
    // Down in the record's category pop-up moves Marco from the first category to Work and counts
    // him there.
    press(recordCategory, Qt::Key_Down);
    EXPECT_EQ(nameOf(categoryOf(recordAt(document, 1))), "Work");
    EXPECT_EQ(usage(work), 1);
    save(window, "edit-mode");

    // Filtered by category from the toolbar, then by a search.
    QComboBox* filter = document->myActionPopup();
    filter->setFocus();
    // End picks the filter's last item, the Work category, and shows the strip; Home picks the
    // first item and shows everyone.
    press(filter, Qt::Key_End);
    EXPECT_EQ(listed(), QStringList{"Marco Rossi"});
    EXPECT_TRUE(document->grayStatusView()->isVisible());
    // The strip takes its own height; the list and the record keep the rest.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(document->grayStatusView()->height(), document->grayStatusView()->sizeHint().height());
    press(filter, Qt::Key_Home);
    EXPECT_EQ(listed(), (QStringList{"Anna Berger", "Marco Rossi"}));
    press(window, Qt::Key_F, Qt::ControlModifier);
    QLineEdit* search = document->searchField();
    EXPECT_TRUE(search->hasFocus());
    QTest::keyClicks(search, "zurich");
    settle();
    EXPECT_EQ(listed(), QStringList{"Anna Berger"});
    // Escape clears the search, which shows every record again and hides the strip.
    press(search, Qt::Key_Escape);
    EXPECT_EQ(listed(), (QStringList{"Anna Berger", "Marco Rossi"}));
    EXPECT_FALSE(document->grayStatusView()->isVisible());

    // View mode shows the record; a duplicate, a deletion and its undo.
    selectRow(0);
    // Ctrl+E switches from edit to view mode, and Ctrl+D duplicates the selected record next to
    // it.
    press(document->myTableView(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(shownPage()->objectName(), "viewPage");
    save(window, "view-mode");
    press(document->myTableView(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(listed(), (QStringList{"Anna Berger", "Anna Berger", "Marco Rossi"}));
    const DictionaryRef copy = recordAt(document, 1);
    EXPECT_NE(copy, anna);
    selectRow(1);
    // The answer is set before the key press, so the delete confirmation is answered as soon as it
    // appears.
    responder.answerWithButton("Delete");
    press(document->myTableView(), Qt::Key_Delete);
    backToWindow();
    EXPECT_EQ(listed(), (QStringList{"Anna Berger", "Marco Rossi"}));
    EXPECT_EQ(window->command("undo")->text(), "&Undo Delete Record");
    press(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(listed(), (QStringList{"Anna Berger", "Anna Berger", "Marco Rossi"}));
    EXPECT_EQ(recordAt(document, 1), copy);
    // Anna and the restored copy are both counted in Anna's category again.
    EXPECT_EQ(usage(categoryOf(anna)), 2);

    // Removing Work hands Marco to the first category.
    press(window, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    sheet = document->myCategorySheet();
    ASSERT_NE(sheet, nullptr);
    sheet->categoryTable()->setFocus();
    // Down selects Work, the second row, for removal; Marco then joins the first category, which
    // holds all three records.
    press(sheet->categoryTable(), Qt::Key_Down);
    QTest::mouseClick(sheet->removeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(categories(document)->arrangedCount(), 1);
    EXPECT_EQ(categoryOf(recordAt(document, 2)), categories(document)->arrangedObjectAt(0));
    EXPECT_EQ(usage(categories(document)->arrangedObjectAt(0)), 3);
    EXPECT_FALSE(sheet->removeButton()->isEnabled()) << "the last category stays";
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    settle();
    // The filter pop-up now has one fewer entry.
    EXPECT_EQ(document->myActionPopup()->count(), 3);
    backToWindow();

    // Locked, the window shows only where the password goes, and nothing can be undone.
    document->setIsEncrypted(true);
    settle();
    EXPECT_EQ(window->findChild<QStackedWidget*>("lockStack")->currentWidget()->objectName(), "lockedPage");
    EXPECT_TRUE(document->passwordToDecryptField()->hasFocus());
    EXPECT_FALSE(window->command("undo")->isEnabled());
    EXPECT_FALSE(window->command("addRow")->isEnabled());
    save(window, "locked");
}

TEST_F(WindowTest, ACaptionReadsAsItWasTypedInViewAndEditMode)
{
    document = newDocument();
    window = document->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const DictionaryRef record = records(document)->newObject();
    record->setObject(Value(QStringLiteral("+41 44 000 00 00")), QStringLiteral("faxWork"));
    document->addTheRecord(record);
    settle();
    const auto* viewCaption = window->findChild<QLabel*>("viewCaption_faxWork");
    const auto* editCaption = window->findChild<QLabel*>("editCaption_faxWork");
    ASSERT_TRUE(viewCaption && editCaption);
    // A lone "&", a doubled "&&" and markup must all read back as typed, in both modes, with no
    // letter made an access key.
    for (const char* typed : {"Tel & Fax:", "Tel && Fax:", "<b>Fax</b> & Tel:"}) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(window->perform(QStringLiteral("editLabelSheet")));
        settle();
        ASSERT_TRUE(document->myLabelSheet());
        type("caption_faxWork", QString::fromUtf8(typed));
        QTest::mouseClick(document->myLabelSheet()->doneButton(), Qt::LeftButton);
        settle();
        backToWindow();

        document->switchToViewMode();
        settle();
        EXPECT_TRUE(viewCaption->isVisible());
        EXPECT_EQ(shownText(viewCaption).toStdString(), typed);
        document->switchToEditMode();
        settle();
        EXPECT_TRUE(editCaption->isVisible());
        EXPECT_EQ(shownText(editCaption).toStdString(), typed);
        EXPECT_TRUE(QKeySequence::mnemonic(editCaption->text()).isEmpty()) << "no letter underlined";
    }
    save(window, "caption-with-ampersand");
}

TEST_F(WindowTest, AnotherContactIsShownFromTheTopOfItsForm)
{
    document = newDocument();
    window = document->window();
    // At this height the edit form has to scroll, which the assertion below checks.
    window->resize(900, 460); // the edit form scrolls
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    for (const char* name : {"Anna", "Marco"}) {
        const DictionaryRef record = records(document)->newObject();
        record->setObject(Value(QString::fromLatin1(name)), QStringLiteral("firstName"));
        document->addTheRecord(record);
    }
    settle();
    document->switchToEditMode();
    selectRow(0);
    QScrollBar* bar = window->findChild<QScrollArea*>(QStringLiteral("editScroll"))->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the form does not scroll at this size";
    bar->setValue(bar->maximum());

    // An edit of the record shown keeps the place; another record starts at the top.
    records(document)->setValueForKeyPath(Value(QStringLiteral("Anne")), QStringLiteral("selection.firstName"));
    settle();
    EXPECT_EQ(bar->value(), bar->maximum());
    selectRow(1);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(WindowTest, TheListAndItsHeaderUseTheFontOfTheSettingsFromTheStart)
{
    Defaults& defaults = Defaults::standardUserDefaults();
    // The font size is set before the document exists, to check that it applies from the start.
    // The second round changes it while the window is open.
    defaults.setObject(Value::real(20.0), QStringLiteral("tableFontSize"));
    document = newDocument();
    settle();
    QTableView* table = document->myTableView();
    for (const double size : {20.0, 15.0}) {
        SCOPED_TRACE(size);
        if (size != 20.0)
            defaults.setObject(Value::real(size), QStringLiteral("tableFontSize"));
        settle();
        EXPECT_EQ(table->font().pointSizeF(), size);
        EXPECT_EQ(table->horizontalHeader()->font().pointSizeF(), size);
        // The header must grow to fit the larger font rather than clip it.
        EXPECT_GE(table->horizontalHeader()->sizeHint().height(), QFontMetrics(table->font()).height());
    }
    // Removed afterwards so later tests start from the default font size.
    defaults.removeObjectForKey(QStringLiteral("tableFontSize"));
}
