// Exporting from a document's window, as a person does it, and what a lock or
// a close in the middle of it leaves behind.
#include "exchange_fixture.h"
#include "exchange/QvDataExportManager.h"
#include "platform/DocumentWindow.h"
#include "platform/FileChooser.h"
#include "platform/Sheet.h"
#include "test_printers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The helpers find widgets by object name inside sheet, so a test stores
// Sheet::attachedSheet(window) in it after each opening. window is set by unlockedDocument, or by
// the test itself.
class ExportDocumentTest : public ExchangeDocumentTest {
protected:
    // A document saved as `name` with contacts in two categories, opened again and unlocked as a
    // person does: the password typed into the locked window.
    MyDocument* unlockedDocument(const QString& name = QStringLiteral("Family.calvorin"))
    {
        // The draft is saved and closed so the document under test comes back encrypted, as one
        // opened from disk. The notes hold a quote, a CRLF and markup; the page export later shows
        // them written unchanged.
        MyDocument* draft = newDocument();
        settle();
        const DictionaryRef family = categories(draft)->addWithName("Family");
        const DictionaryRef work = categories(draft)->addWithName("Work");
        const struct {
            const char* first;
            const char* last;
            const char* note;
            DictionaryRef category;
        } people[] = {
            {"Ann", "Lee", "12\" pizza, large", family},
            {"Bob", "Ray", "line one\r\nline two", work},
            {"Zoë", "Ångström", "<b>bold</b> & more", family},
        };
        for (const auto& p : people) {
            const DictionaryRef record = records(draft)->newObject();
            record->setObject(Value(p.first), "firstName");
            record->setObject(Value(p.last), "lastName");
            record->setObject(Value(p.note), "note");
            records(draft)->assignCategory(p.category, record);
            // Records go straight into myArray, in this order; the exports list them in the same
            // order.
            draft->myArray()->addObject(Value(record));
        }
        const QUrl url = QUrl::fromLocalFile(dir.filePath(name));
        QString why;
        // On failure, why carries the reason into the test's message.
        EXPECT_TRUE(draft->writeToURL(url, "calvorin", &why)) << why.toStdString();
        draft->close();
        settle();

        MyDocument* opened = nullptr;
        // The callback only records the document; settle lets the open finish before opened is
        // checked.
        controller.openDocumentWithContentsOfURL(url, true, [&opened](Document* d, bool) {
            opened = static_cast<MyDocument*>(d);
        });
        settle();
        EXPECT_TRUE(opened && opened->isEncrypted());
        window = opened->window();
        window->resize(1000, 680);
        // The password typed followed by Return unlocks the window; isDecrypted confirms it before
        // the document is returned.
        QTest::keyClicks(opened->passwordToDecryptField(), kPassword);
        QTest::keyClick(opened->passwordToDecryptField(), Qt::Key_Return);
        settle();
        EXPECT_TRUE(opened->isDecrypted());
        return opened;
    }
    QvDataExportManager* exporter(MyDocument* document) const
    {
        // dynamic_cast yields null when there is no exporter, so tests can check that one is gone
        // after a lock.
        return dynamic_cast<QvDataExportManager*>(document->myExportManager());
    }
    // File ▸ Export Text File…
    void chooseExportFromTheFileMenu()
    {
        // The command must sit in the File menu itself. validateCommands refreshes its enabled
        // state before that state is read.
        QAction* item = window->command("exportToText");
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(window->fileMenu()->actions().contains(item));
        window->validateCommands();
        ASSERT_TRUE(item->isEnabled());
        EXPECT_EQ(item->text(), "&Export Text File…");
        item->trigger();
        settle();
    }
    template <typename T>
    T* inSheet(const char* name) const
    {
        // With no sheet or no such widget this yields null and logs the widget's name; callers
        // assert before touching it.
        T* widget = sheet ? sheet->findChild<T*>(QLatin1String(name)) : nullptr;
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void click(const char* button)
    {
        auto* widget = inSheet<QPushButton>(button);
        ASSERT_TRUE(widget && widget->isEnabled()) << button;
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }
    void clickRow(const char* table, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        auto* view = inSheet<QTableView>(table);
        ASSERT_TRUE(view);
        // Targets the row's first-column cell; an invalid rect means the row is not there. The
        // click lands on the viewport at the cell's center, with the modifiers extending the
        // selection.
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        ASSERT_TRUE(cell.isValid()) << table << " row " << row;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, cell.center());
        settle();
    }
    QStringList rows(const char* table) const
    {
        QStringList list;
        if (auto* view = inSheet<QTableView>(table))
            for (int row = 0; row < view->model()->rowCount(); ++row)
                list << view->model()->index(row, 0).data().toString();
        return list;
    }
    QList<int> selectedRows(const char* table) const
    {
        QList<int> list;
        if (auto* view = inSheet<QTableView>(table))
            for (const QModelIndex& index : view->selectionModel()->selectedRows())
                list << index.row();
        // Sorted because selectedRows follows the order of selection, not row order.
        std::sort(list.begin(), list.end());
        return list;
    }
    void typeInto(const char* field, const QString& text)
    {
        auto* edit = inSheet<QLineEdit>(field);
        ASSERT_TRUE(edit);
        // The click gives the field focus; Ctrl+A then selects its text so the typing replaces it.
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        settle();
    }
    void picture(QWidget* widget, const char* name) const
    {
        // Saves a grab as calvorin-export-<name>.png in the temp folder; nothing reads it back.
        widget->grab().save(QStringLiteral("%1/calvorin-export-%2.png").arg(QDir::tempPath(), QLatin1String(name)));
    }
    QByteArray bytesOf(const QString& name) const
    {
        QFile file(dir.filePath(name));
        // A missing file compares as "(missing)", so a failed check shows a readable value.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    QStringList filesBeside() const
    {
        QStringList files = QDir(dir.path()).entryList(QDir::Files);
        // Leaves out the saved document, so an empty list means no export file was written.
        files.removeAll("Family.calvorin");
        return files;
    }
    // Everything a lock must let go of.
    struct Held {
        // The QPointer turns null once the exporter is destroyed.
        QPointer<QObject> manager;
        // Weak pointers do not keep the records alive; each expires once nothing else holds it.
        std::vector<std::weak_ptr<Dictionary>> records;
    };
    static Held held(MyDocument* document)
    {
        Held h;
        h.manager = dynamic_cast<QObject*>(document->myExportManager());
        for (const Value& r : *document->myArray())
            h.records.push_back(r.dictionary());
        return h;
    }
    static void expectLetGo(const Held& h)
    {
        // After a lock the exporter must be destroyed and every record released.
        EXPECT_TRUE(h.manager.isNull()) << "the exporter is gone";
        for (const auto& record : h.records)
            EXPECT_TRUE(record.expired()) << "no record is kept in clear";
    }

    QTemporaryDir dir;
    DocumentWindow* window = nullptr;
    QPointer<QDialog> sheet;
};

} // namespace

TEST_F(ExportDocumentTest, APersonExportsEveryContactAsCsvThenAsACustomPage)
{
    ScriptedFileChooser chooser;
    MyDocument* document = unlockedDocument();
    // Only Family is shown (two of three), so the export below proves it takes every record
    // regardless.
    document->doSelectCatMenu("Family");
    ASSERT_EQ(records(document)->arrangedCount(), 2) << "the list shows one category";

    // Escape leaves the sheet without writing anything.
    chooseExportFromTheFileMenu();
    sheet = Sheet::attachedSheet(window);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet, exporter(document)->exportSettingsPanel());
    picture(sheet, "sheet-empty");
    // Escape closes the sheet without asking the chooser for anything.
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    EXPECT_EQ(Sheet::attachedSheet(window), nullptr);
    EXPECT_TRUE(chooser.requests.isEmpty());

    chooseExportFromTheFileMenu();
    sheet = Sheet::attachedSheet(window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(rows("rightTable"), QStringList{});
    // Rows 1 and 2 of the left list are First name and Last name; the Control click adds the
    // second to the selection.
    ASSERT_EQ(rows("leftTable").mid(0, 3), (QStringList{"Category", "First name", "Last name"}));
    EXPECT_FALSE(inSheet<QPushButton>("moveUpButton")->isEnabled());
    clickRow("leftTable", 1);
    clickRow("leftTable", 2, Qt::ControlModifier);
    click("addButton");
    EXPECT_EQ(rows("rightTable"), (QStringList{"First name", "Last name"}));
    // Added fields leave the left list, so Category is now followed by Company.
    EXPECT_EQ(rows("leftTable").mid(0, 2), (QStringList{"Category", "Company"}));
    EXPECT_EQ(selectedRows("rightTable"), (QList<int>{0, 1})) << "both fields just chosen are shown selected";
    picture(sheet, "sheet-two-selected");
    EXPECT_FALSE(inSheet<QPushButton>("moveUpButton")->isEnabled()) << "the first chosen field is selected";
    EXPECT_TRUE(inSheet<QPushButton>("moveDownButton")->isEnabled());
    // Selecting the second chosen field and moving it up swaps the pair.
    clickRow("rightTable", 1);
    click("moveUpButton");
    EXPECT_EQ(rows("rightTable"), (QStringList{"Last name", "First name"}));
    auto* header = inSheet<QCheckBox>("fieldNamesCheck");
    // The click lands at x = 8, on the box rather than its label, and the exporter's setting
    // follows the box.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(8, header->height() / 2)); // on the box
    EXPECT_TRUE(header->isChecked());
    EXPECT_TRUE(exporter(document)->useFieldNamesAsFirstRow().boolValue());
    auto* format = inSheet<QComboBox>("formatPopup");
    format->setFocus();
    // One step down from the first format gives the quoted CSV.
    QTest::keyClick(format, Qt::Key_Down);
    settle();
    EXPECT_EQ(format->currentText(), "CSV with quotes (.csv)");
    // The scripted chooser must hold its answer before Export asks it.
    chooser.answerWith(dir.filePath("Family Export.csv"));
    click("exportButton");

    ASSERT_EQ(chooser.requests.size(), 1);
    // The suggested name comes from the document's name; the file type is limited to csv and the
    // chooser is tied to the window.
    EXPECT_EQ(chooser.requests[0].options.suggestedName, "Family Export");
    EXPECT_EQ(chooser.requests[0].options.allowedExtensions, QStringList{"csv"});
    EXPECT_EQ(chooser.requests[0].window, window);
    // Every record, in the document's order, whatever the list shows.
    EXPECT_EQ(bytesOf("Family Export.csv"), "\"Last name\",\"First name\"\n"
                                            "\"Lee\",\"Ann\"\n"
                                            "\"Ray\",\"Bob\"\n"
                                            "\"\xc3\x85ngstr\xc3\xb6m\",\"Zo\xc3\xab\"");

    // A new export starts afresh: the custom format filled from the page preset, each record on its line.
    chooseExportFromTheFileMenu();
    sheet = Sheet::attachedSheet(window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(rows("rightTable"), QStringList{});
    clickRow("leftTable", 1);
    click("addButton");
    // Row 15 is checked after the click, so a change in field order fails on the name rather than
    // silently exporting another field.
    clickRow("leftTable", 15);
    ASSERT_EQ(rows("leftTable").value(15), "Note");
    click("addButton");
    format = inSheet<QComboBox>("formatPopup");
    format->setFocus();
    // Home returns the format to the first entry; four steps down the presets reach "HTML page",
    // which fills the record-end field with "</tr>".
    QTest::keyClick(format, Qt::Key_Home);
    auto* presets = inSheet<QComboBox>("presetPopup");
    presets->setFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(presets, Qt::Key_Down);
    settle();
    EXPECT_EQ(presets->currentText(), "HTML page");
    EXPECT_EQ(inSheet<QLineEdit>("edit_end_of_record")->text(), "</tr>");
    // The field holds a backslash and an n as typed. The written page shows a real line break
    // after each </tr>, so the escape is turned into a line break only when writing.
    typeInto("edit_end_of_record", "</tr>\\n");
    EXPECT_EQ(inSheet<QLineEdit>("edit_end_of_record")->text(), "</tr>\\n") << "shown as typed";
    picture(sheet, "sheet-filled");
    chooser.answerWith(dir.filePath("page.txt"));
    // Return in the field exports just as the Export button does.
    QTest::keyClick(inSheet<QLineEdit>("edit_end_of_record"), Qt::Key_Return);
    settle();

    ASSERT_EQ(chooser.requests.size(), 2);
    EXPECT_EQ(chooser.requests[1].options.allowedExtensions, QStringList{"txt"});
    // The page preset supplies the head and tail. Field values go between td tags unchanged, CRLF
    // and markup included.
    EXPECT_EQ(bytesOf("page.txt"), "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><table>"
                                   "<tr><td>Ann</td><td>12\" pizza, large</td></tr>\n"
                                   "<tr><td>Bob</td><td>line one\r\nline two</td></tr>\n"
                                   "<tr><td>Zo\xc3\xab</td><td><b>bold</b> & more</td></tr>\n"
                                   "</table></body></html>");
}

TEST_F(ExportDocumentTest, TheListsShowEveryFieldTheirControllersSelect)
{
    MyDocument* document = unlockedDocument();
    chooseExportFromTheFileMenu();
    sheet = Sheet::attachedSheet(window);
    ASSERT_TRUE(sheet);
    // The right list's controller, whose selection the view must mirror.
    ArrayController* chosen = exporter(document)->rightKeyArrayController();
    click("addAllButton");
    const QStringList all = rows("rightTable");
    ASSERT_GE(all.size(), 6);

    // A selection made by the controller, in two runs, is shown whole.
    chosen->setSelectionIndexes({1, 3, 4});
    EXPECT_EQ(selectedRows("rightTable"), (QList<int>{1, 3, 4}));
    EXPECT_TRUE(inSheet<QPushButton>("moveUpButton")->isEnabled());
    EXPECT_TRUE(inSheet<QPushButton>("moveDownButton")->isEnabled());
    // Moving up takes the last selected field to just above the first selected position; the
    // list shows where it went.
    click("moveUpButton");
    // For example, from the selection {1, 3, 4}, all[4] ends at the top and the others shift down
    // by one.
    EXPECT_EQ(rows("rightTable").mid(0, 5), (QStringList{all[4], all[0], all[1], all[2], all[3]}));
    const std::vector<qsizetype>& afterMove = chosen->selectionIndexes();
    EXPECT_EQ(selectedRows("rightTable"), QList<int>(afterMove.begin(), afterMove.end())) << "the list shows the moved field";

    // What the user selects in the list is what Remove takes.
    clickRow("rightTable", 2);
    clickRow("rightTable", 3, Qt::ShiftModifier);
    EXPECT_EQ(chosen->selectionIndexes(), (std::vector<qsizetype>{2, 3}));
    click("removeButton");
    EXPECT_EQ(rows("rightTable").mid(0, 4), (QStringList{all[4], all[0], all[3], all[5]}));
    // The left list was empty after Add All, so it now holds exactly the two fields given back.
    EXPECT_EQ(rows("leftTable"), (QStringList{all[1], all[2]}));
    EXPECT_EQ(selectedRows("leftTable"), (QList<int>{0, 1})) << "the fields given back stay selected";

    // Clearing from the controller clears the view and disables Move Up and Remove.
    chosen->setSelectionIndexes({});
    EXPECT_EQ(selectedRows("rightTable"), QList<int>{});
    EXPECT_FALSE(inSheet<QPushButton>("moveUpButton")->isEnabled());
    EXPECT_FALSE(inSheet<QPushButton>("removeButton")->isEnabled());
}

TEST_F(ExportDocumentTest, TheSuggestedNameIsTheDocumentsNameWithoutItsExtension)
{
    ScriptedFileChooser chooser;
    const struct {
        QString fileName; // empty: a new document
        QString suggested;
    } cases[] = {{"Family.calvorin", "Family Export"}, {"Family", "Family Export"}, {"", "Untitled Export"}};
    for (const auto& c : cases) {
        MyDocument* document = newDocument();
        settle();
        if (!c.fileName.isEmpty())
            document->setFileURL(QUrl::fromLocalFile(dir.filePath(c.fileName)));
        // exportToText also ties the exporter to this document's window and record array. Each
        // document is closed so the next case starts afresh.
        document->exportToText();
        ASSERT_NE(exporter(document), nullptr);
        EXPECT_EQ(exporter(document)->suggestedFileName(), c.suggested);
        EXPECT_EQ(exporter(document)->attachToWin(), document->window());
        EXPECT_EQ(exporter(document)->dataArray(), document->myArray());
        document->close();
        settle();
    }
}

TEST_F(ExportDocumentTest, TheChooserStartsBesideTheDocumentOrInTheUsersFoldersNeverInTheWorkingFolder)
{
    ScriptedFileChooser chooser;
    QTemporaryDir workingFolder;
    const QString startedIn = QDir::currentPath();
    // The working folder is switched to an empty temp folder; the guard restores it even when an
    // assertion ends the test early.
    ASSERT_TRUE(QDir::setCurrent(workingFolder.path()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(startedIn); });
    const QString home = QDir::homePath();
    const struct {
        QString fileName; // empty: a new document
        QString folder;   // empty: the user's documents folder or home
    } cases[] = {{"Family.calvorin", dir.path()}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        MyDocument* document = newDocument();
        settle();
        if (!c.fileName.isEmpty())
            document->setFileURL(QUrl::fromLocalFile(dir.filePath(c.fileName)));
        window = document->window();
        chooseExportFromTheFileMenu();
        sheet = Sheet::attachedSheet(window);
        ASSERT_TRUE(sheet);
        click("exportButton");
        ASSERT_FALSE(chooser.requests.isEmpty());
        const QString folder = chooser.requests.last().options.directory;
        if (!c.folder.isEmpty()) {
            EXPECT_EQ(folder.toStdString(), c.folder.toStdString());
        } else {
            EXPECT_TRUE(folder == home || folder.startsWith(home + QLatin1Char('/'))) << folder.toStdString();
            EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        }
        EXPECT_NE(folder, workingFolder.path());
        document->close();
        settle();
    }
}

TEST_F(ExportDocumentTest, ALockWhileTheSheetOrTheChooserIsUpWritesNothingAndKeepsNothing)
{
    MyDocument* document = unlockedDocument();

    // The settings sheet is up.
    document->exportToText();
    ASSERT_EQ(Sheet::attachedSheet(window), exporter(document)->exportSettingsPanel());
    // Taken while the sheet is up so the lock's release can be checked.
    Held h = held(document);
    document->lockAutomatically();
    settle();
    ASSERT_TRUE(document->isEncrypted());
    EXPECT_EQ(document->myExportManager(), nullptr);
    expectLetGo(h);
    EXPECT_EQ(Sheet::attachedSheet(window), nullptr);
    window->validateCommands();
    // The command stays disabled while the document is locked.
    EXPECT_FALSE(window->command("exportToText")->isEnabled());

    // The chooser itself is up (the real one, with the format in its accessory).
    QTest::keyClicks(document->passwordToDecryptField(), kPassword);
    QTest::keyClick(document->passwordToDecryptField(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(document->isDecrypted());
    // No scripted chooser exists in this test, so DoExportSetting brings up a QFileDialog as a
    // sheet, with the format popup in its accessory.
    document->exportToText();
    QvDataExportManager* manager = exporter(document);
    // Whatever format is set here decides the chooser's first filter and suffix, which the checks
    // below expect to be HTML.
    manager->setFileFormatToSave(Value::int32(4));
    manager->DoExportSetting();
    settle();
    auto* dialog = qobject_cast<QFileDialog*>(Sheet::attachedSheet(window));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isAncestorOf(manager->exportPanelAccessoryView()));
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"HTML Page (*.html)", "All Files (*)"}));
    EXPECT_EQ(dialog->defaultSuffix(), "html");
    auto* accessoryFormat = manager->exportPanelAccessoryView()->findChild<QComboBox*>("accessoryFormatPopup");
    ASSERT_NE(accessoryFormat, nullptr);
    EXPECT_EQ(accessoryFormat->currentText(), "HTML page (.html)");
    dialog->resize(820, 520);
    picture(dialog, "chooser");
    // The format changed in the accessory changes the chooser's type.
    accessoryFormat->setFocus();
    // One step down in the accessory switches the chooser to CSV in both filter and suffix.
    QTest::keyClick(accessoryFormat, Qt::Key_Down);
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"Comma-Separated Text (*.csv)", "All Files (*)"}));
    EXPECT_EQ(dialog->defaultSuffix(), "csv");
    // A file is staged but never accepted; the lock comes first, and no file may appear beside the
    // document.
    dialog->selectFile(dir.filePath("never.csv"));

    h = held(document);
    document->lockAutomatically();
    settle();
    ASSERT_TRUE(document->isEncrypted());
    expectLetGo(h);
    EXPECT_EQ(filesBeside(), QStringList{});
}

TEST_F(ExportDocumentTest, ClosingTheDocumentWhileTheSheetOrTheChooserIsUpWritesNothing)
{
    ScriptedFileChooser chooser;
    MyDocument* document = unlockedDocument();
    document->exportToText();
    // Closing with the settings sheet up destroys the document, as the QPointer shows.
    ASSERT_TRUE(Sheet::attachedSheet(window));
    QPointer<MyDocument> alive(document);
    document->close();
    settle();
    EXPECT_TRUE(alive.isNull());

    document = unlockedDocument();
    document->exportToText();
    chooser.answerWith(dir.filePath("never.tsv"));
    // DoExportSetting asks the chooser, whose answer is still queued when close runs; that late
    // answer must write no never.tsv.
    exporter(document)->DoExportSetting(); // the chooser's answer is on its way
    document->close();
    settle();
    EXPECT_EQ(filesBeside(), QStringList{});
}
