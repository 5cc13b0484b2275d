// The document window: built from the interface file "MyDocument", set up,
// and kept in step with the document.
#include "document/MyDocument.h"

#include "document/CategoryBadges.h"
#include "document/CategoryDelegates.h"
#include "document/CategorySheet.h"
#include "document/CategoryView.h"
#include "document/DocumentIcons.h"
#include "document/DocumentStyle.h"
#include "document/FilteringArrayController.h"
#include "document/LabelSheet.h"
#include "document/MyDocumentWindow_p.h"
#include "document/QvColoredCategoryArrayController.h"
#include "document/RecordFields.h"
#include "document/RecordTableModel.h"
#include "document/RecordTextEdit.h"
#include "platform/Binding.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/LiteralText.h"
#include "platform/MainQueue.h"
#include "platform/Sheet.h"
#include "platform/WindowSize.h"
#include "toolkit/LongText.h"
#include "toolkit/QvSplitView.h"
#include "toolkit/QvVSplitViewDelegate.h"
#include "toolkit/QvValueTransformers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QGridLayout>
#include <QLabel>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// Key-path prefix for the selected record: joined with a dot and a field key, a key k becomes
// "selection.k", which the show-all buttons read through m_myArrayController.
const QString kSelectionPrefix = QStringLiteral("selection");

// The width of the record list when the window opens.
constexpr int kInitialListWidth = 300;

// The longest name the heading of the record pane shows.
constexpr qsizetype kShownNameLength = 120;

// A value too long for the record pane, whole in a text view that shows it part by part.
void showWholeValue(QWidget* window, const QString& caption, const QString& value)
{
    // The dialog is parented to the window and is made again on every click. The deleteWhenEnded
    // option below frees it when it ends, so repeated clicks do not pile up dialogs.
    auto* sheet = new QDialog(window);
    sheet->setObjectName(QStringLiteral("wholeValueSheet"));
    sheet->setWindowTitle(LiteralText::forWindowTitle(caption));
    auto* layout = new QVBoxLayout(sheet);
    auto* text = new RecordTextEdit(sheet);
    text->setObjectName(QStringLiteral("wholeValue"));
    text->setReadOnly(true);
    text->setText(value);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, sheet);
    // The box's only button is Close, which emits rejected. Routing that to reject is what ends
    // the sheet.
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    layout->addWidget(buttons);
    sheet->resize(560, 420);
    Sheet::Options options;
    options.deleteWhenEnded = true;
    // No completion handler is passed, because nothing is done with the answer; closing the sheet
    // only discards it.
    Sheet::begin(sheet, window, {}, options);
}

} // namespace

// Keeps the controller's selectionIndexes and the table's selection model in step in both
// directions. The busy flag is shared by both handlers, so a change one of them makes is not
// echoed back by the other. It lives in a shared_ptr because the lambdas outlive this call.
void linkTableSelection(QTableView* table, ArrayController* controller)
{
    auto busy = std::make_shared<bool>(false);
    auto fromController = [table, controller, busy] {
        // The flag stops re-entry while the table-to-controller handler is writing, and the
        // handler does nothing without a controller.
        if (*busy || !controller)
            return;
        *busy = true;
        QItemSelectionModel* model = table->selectionModel();
        // Read once so that indexes past the model's end can be clamped below.
        const int rowCount = table->model()->rowCount();
        // Every selected row is shown, in runs of neighbouring rows, so that what an action
        // on the selection takes is what the user sees selected.
        QItemSelection selection;
        // Consecutive indexes are merged into one range. For example, {2,3,4,7} gives the two
        // ranges 2–4 and 7–7, not four separate selects.
        const std::vector<qsizetype>& rows = controller->selectionIndexes();
        for (std::size_t i = 0; i < rows.size();) {
            std::size_t end = i + 1;
            while (end < rows.size() && rows[end] == rows[end - 1] + 1)
                ++end;
            const int first = static_cast<int>(rows[i]);
            // The end of a run is clamped to the last row. With 9 rows, the run {8,9,10} selects
            // 8–8. A run starting past the end, or any run when the model is empty (last becomes
            // -1), fails the next check and is skipped.
            const int last = static_cast<int>(std::min<qsizetype>(rows[end - 1], rowCount - 1));
            if (first >= 0 && first <= last)
                selection.select(table->model()->index(first, 0), table->model()->index(last, 0));
            i = end;
        }
        // ClearAndSelect replaces the whole table selection, so an empty controller selection
        // clears the table. Rows widens each range from column 0 to full rows.
        model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (!selection.isEmpty()) {
            const QModelIndex first = selection.first().topLeft();
            // The current index is kept if its row is still selected. Otherwise it moves to the
            // top of the first run, and NoUpdate leaves the selection as just set. The view then
            // scrolls to whichever current row results.
            if (!model->isRowSelected(model->currentIndex().row(), QModelIndex()))
                model->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
            table->scrollTo(model->currentIndex());
        }
        *busy = false;
    };
    // A change to arrangedObjects can move records to other rows without changing their selection,
    // so it also triggers a resync.
    QObject::connect(controller, &Observable::valueChangedForKeyPath, table, [fromController](const QString& keyPath) {
        if (keyPath == QLatin1String("selectionIndexes") || keyPath == QLatin1String("arrangedObjects"))
            fromController();
    });
    // A model reset drops the view's selection, so the controller's selection is applied again.
    QObject::connect(table->model(), &QAbstractItemModel::modelReset, table, fromController);
    // The controller is held by QPointer here, so once it is destroyed, selecting rows no longer
    // reaches it.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table,
                     [table, controller = QPointer<ArrayController>(controller), busy] {
                         if (*busy || !controller)
                             return;
                         *busy = true;
                         std::vector<qsizetype> rows;
                         for (const QModelIndex& index : table->selectionModel()->selectedRows())
                             rows.push_back(index.row());
                         // selectedRows follows the order in which rows were selected. Sorting
                         // hands the controller ascending indexes, the order the run detection
                         // above relies on to merge runs.
                         std::sort(rows.begin(), rows.end());
                         controller->setSelectionIndexes(rows);
                         *busy = false;
                     });
    // Applies the controller's current selection at once rather than waiting for its first change.
    fromController();
}

// Outlets

const Ui::MyDocument* MyDocument::liveUi() const
{
    // Returns null once there is no window or it is no longer alive. Every outlet accessor below
    // goes through this check, so callers must handle null after the window is gone.
    return m_window && m_window->alive() ? &m_window->ui : nullptr;
}

QvSplitView* MyDocument::mySplitView() const { return liveUi() ? m_window->splitView.data() : nullptr; }
QMenu* MyDocument::myActionMenu() const { return liveUi() ? m_window->actionMenu.data() : nullptr; }
QMenu* MyDocument::myCategoryMenu() const { return liveUi() ? m_window->categoryMenu.data() : nullptr; }
QAction* MyDocument::myCategorySuperMenuItem() const { return liveUi() ? m_window->categorySuperMenuItem.data() : nullptr; }
QComboBox* MyDocument::myActionPopup() const { return liveUi() ? m_window->actionPopup.data() : nullptr; }
QLineEdit* MyDocument::searchField() const { return liveUi() ? m_window->searchField.data() : nullptr; }
QTableView* MyDocument::myTableView() const { return liveUi() ? liveUi()->myTableView : nullptr; }
QWidget* MyDocument::whiteView() const { return liveUi() ? liveUi()->whiteView : nullptr; }
QWidget* MyDocument::grayStatusView() const { return liveUi() ? liveUi()->grayStatusView : nullptr; }
QWidget* MyDocument::leftListView() const { return liveUi() ? liveUi()->leftPane : nullptr; }
CategoryView* MyDocument::categoryView() const { return liveUi() ? liveUi()->categoryView : nullptr; }
CategoryView* MyDocument::categoryView2() const { return liveUi() ? liveUi()->categoryView2 : nullptr; }
QComboBox* MyDocument::recordCategoryPopup() const { return liveUi() ? liveUi()->recordCategoryPopup : nullptr; }
QLineEdit* MyDocument::passwordToDecryptField() const { return liveUi() ? liveUi()->passwordToDecryptField : nullptr; }
QToolBar* MyDocument::modernToolbar() const { return liveUi() ? liveUi()->modernToolbar : nullptr; }
// The two sheet accessors check only that m_window exists, not that it is alive. Each returns null
// while its sheet is not open.
CategorySheet* MyDocument::myCategorySheet() const { return m_window ? m_window->categorySheet.data() : nullptr; }
QTableView* MyDocument::myCategoryTableView() const
{
    // Null when no category sheet exists, otherwise the table inside that sheet.
    return m_window && m_window->categorySheet ? m_window->categorySheet->categoryTable() : nullptr;
}
LabelSheet* MyDocument::myLabelSheet() const { return m_window ? m_window->labelSheet.data() : nullptr; }

// Building the window

DocumentWindow* MyDocument::makeWindow()
{
    auto* window = new DocumentWindow(this);
    // Replaces any earlier window state. The outlets above read everything from this object.
    m_window = std::make_unique<Window>();
    m_window->window = window;
    Ui::MyDocument& ui = m_window->ui;
    ui.setupUi(window);
    window->setObjectName(windowNibName());
    // The document's own toolbar replaces the platform's empty one.
    if (window->toolbar() && window->toolbar()->actions().isEmpty())
        window->toolbar()->hide();

    // The split view of the toolkit takes the two panes the interface file lays out side by side.
    m_mySplitViewDelegate = std::make_unique<QvVSplitViewDelegate>();
    // The horizontal split is created here and takes the place of the placeholder splitHost in the
    // unlocked layout.
    auto* split = new QvSplitView(Qt::Horizontal);
    split->setObjectName(QStringLiteral("mySplitView"));
    // replaceWidget hands back the layout item that held splitHost. Deleting it frees only the
    // item; the widget itself is deleted two lines down.
    delete ui.unlockedLayout->replaceWidget(ui.splitHost, split); // the layout hands back the old item
    split->setPanes(ui.leftPane, ui.rightPane);
    // splitHost is deleted only after setPanes has taken both panes. Nulling the field afterwards
    // leaves no dangling pointer in ui.
    delete ui.splitHost;
    ui.splitHost = nullptr;
    // The delegate is owned by m_mySplitViewDelegate, and windowControllerDidLoadNib sets its
    // limits later.
    split->setDelegate(m_mySplitViewDelegate.get());
    m_window->splitView = split;

    // The model reads its rows from m_myArrayController and is parented to the window, so it is
    // freed with the window.
    m_window->recordModel = new RecordTableModel(m_myArrayController, window);
    ui.myTableView->setModel(m_window->recordModel);
    m_window->tableDelegate = new MyTableDelegate(window);
    ui.myTableView->setItemDelegate(m_window->tableDelegate);
    QHeaderView* header = ui.myTableView->horizontalHeader();
    // With last-section stretching off, only the name column absorbs extra width. The category
    // column starts at 120 pixels and can be dragged.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(RecordTableModel::NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(RecordTableModel::CategoryColumn, QHeaderView::Interactive);
    header->resizeSection(RecordTableModel::CategoryColumn, 120);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Must follow setModel, because linkTableSelection connects to the table's current model and
    // selection model.
    linkTableSelection(ui.myTableView, m_myArrayController);
    applyTableFont();
    // Re-applies the font whenever either table font default changes, while the window lives.
    connect(&Defaults::standardUserDefaults(), &Defaults::valueChangedForKey, window, [this](const QString& key) {
        if (key == QLatin1String("tableFontFamily") || key == QLatin1String("tableFontSize"))
            applyTableFont();
    });
    // Return or a double click on a contact opens it for editing.
    connect(ui.myTableView, &QAbstractItemView::activated, this, [this] {
        // Ignored while the document is locked or while the controller reports that it cannot
        // remove.
        if (!isDecrypted() || !m_myArrayController->canRemove())
            return;
        switchToEditMode();
        // Checked again because switchToEditMode runs in between, before the edit field is
        // touched.
        if (m_window && m_window->alive())
            m_window->ui.edit_firstName->setFocus(Qt::OtherFocusReason);
    });

    // Commands are registered before the toolbar is built, because buildToolbar looks each one up
    // by name with window->command.
    addCommands(window);
    addAddressBookCommands(window);
    buildToolbar(window);
    buildRecordPane();
    buildLockedView();

    ui.grayStatusView->setBackgroundRole(QPalette::AlternateBase);
    connect(ui.resetFilterButton, &QPushButton::clicked, this, &MyDocument::showAllAndResetFilter);

    // Transformer classes are registered before bindTree, which may name them in bindings. A
    // binding failure only logs a warning, and the window is still returned.
    registerQvValueTransformerClasses();
    QString errors;
    // Three roots can be named by the interface's bindings: the document's key values, the record
    // controller and the category controller.
    if (!Binding::bindTree(window, {{QStringLiteral("document"), m_keyValues},
                                    {QStringLiteral("records"), m_myArrayController},
                                    {QStringLiteral("categories"), m_myCategoryArrayController}},
                           &errors))
        qWarning("document window: %s", qPrintable(errors));

    // Watches the window for WindowActivate, which eventFilter turns into windowDidBecomeKey.
    window->installEventFilter(this);
    // Fills the record pane and the lock state once, before any controller change arrives.
    updateRecordPane();
    updateLockedView();
    return window;
}

void MyDocument::addCommands(DocumentWindow* window)
{
    using DocumentIcons::Glyph;
    auto* menu = new QMenu(tr("&Contacts"), window);
    menu->setObjectName(QStringLiteral("myActionMenu"));
    // The Contacts menu goes just before the Window menu in the menu bar.
    window->menuBar()->insertMenu(window->windowMenu()->menuAction(), menu);
    m_window->actionMenu = menu;
    // Command states are refreshed each time the menu is about to open.
    connect(menu, &QMenu::aboutToShow, window, &DocumentWindow::validateCommands);
    // Registers a named command on the Contacts menu and returns it. The member is called through
    // a QPointer, so triggering the command after the document is gone does nothing. The icon text
    // is the short label toolbar buttons show.
    auto add = [this, window, menu](const char* name, const QString& text, const QString& iconText,
                                    const QKeySequence& shortcut, void (MyDocument::*member)()) {
        QPointer<MyDocument> guard(this);
        QAction* action = window->addCommand(menu, QLatin1String(name), text, shortcut, [guard, member] {
            if (guard)
                (guard.data()->*member)();
        });
        action->setIconText(iconText);
        return action;
    };
    // add returns the action, so the icon can be chained on.
    add("addRow", tr("&Add Record"), tr("Add"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), &MyDocument::addRow)
        ->setIcon(DocumentIcons::icon(QStringLiteral("list-add"), Glyph::Add));
    add("duplicateRow", tr("D&uplicate Record"), tr("Duplicate"), QKeySequence(Qt::CTRL | Qt::Key_D),
        &MyDocument::duplicateRow)
        ->setIcon(DocumentIcons::icon(QStringLiteral("edit-copy"), Glyph::Duplicate));
    add("deleteRow", tr("&Delete Record…"), tr("Delete"), QKeySequence::Delete, &MyDocument::deleteRow)
        ->setIcon(DocumentIcons::icon(QStringLiteral("edit-delete"), Glyph::Delete));
    menu->addSeparator();
    // Checkable so that the menu item and its toolbar button can show which mode is on.
    QAction* mode = add("switchViewEditMode", tr("&Edit Mode"), tr("Edit"), QKeySequence(Qt::CTRL | Qt::Key_E),
                        &MyDocument::switchViewEditMode);
    mode->setIcon(DocumentIcons::icon(QStringLiteral("document-edit"), Glyph::Edit));
    mode->setCheckable(true);
    menu->addSeparator();

    auto* categories = new QMenu(tr("Show &Category"), menu);
    categories->setObjectName(QStringLiteral("myCategoryMenu"));
    m_window->categoryMenu = categories;
    // Show All sits first in the category submenu and is checkable, like the category items added
    // to it in setUpCategorySubMenu.
    m_window->showAllAction = window->addCommand(categories, QStringLiteral("showAllCategory"), tr("Show &All"),
                                                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
                                                 [this] { showAllCategory(); });
    m_window->showAllAction->setCheckable(true);
    categories->addSeparator();
    // Check marks are recomputed each time the submenu opens, rather than being kept up to date
    // continuously.
    connect(categories, &QMenu::aboutToShow, this, &MyDocument::updateCategoryChecks);
    m_window->categorySuperMenuItem = menu->addAction(categories->title());
    m_window->categorySuperMenuItem->setObjectName(QStringLiteral("myCategorySuperMenuItem"));

    add("editCategoriesSheet", tr("Edit Cate&gories…"), tr("Categories"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G),
        &MyDocument::editCategoriesSheet)
        ->setIcon(DocumentIcons::icon(QStringLiteral("tag"), Glyph::Categories));
    add("editLabelSheet", tr("Edit Field Ca&ptions…"), tr("Captions"), {}, &MyDocument::editLabelSheet);
    menu->addSeparator();
    add("openUrlWebWork", tr("Open &Work Web Page"), tr("Work Web Page"), {}, &MyDocument::openUrlWebWork);
    add("openUrlWebPersonal", tr("Open Pe&rsonal Web Page"), tr("Personal Web Page"), {},
        &MyDocument::openUrlWebPersonal);
    menu->addSeparator();
    // One guard is shared by every command lambda below, and each checks it before calling the
    // document.
    QPointer<MyDocument> guard(this);
    // Focuses the search field and selects its text, so typing replaces the previous search.
    window->addCommand(menu, QStringLiteral("focusSearchField"), tr("&Find…"), QKeySequence::Find, [guard] {
        if (QLineEdit* field = guard ? guard->searchField() : nullptr) {
            field->setFocus(Qt::ShortcutFocusReason);
            field->selectAll();
        }
    });
    menu->addSeparator();
    add("lockDocument", tr("&Lock Document…"), tr("Lock"), QKeySequence(Qt::CTRL | Qt::Key_L), &MyDocument::lockDocument)
        ->setIcon(DocumentIcons::icon(QStringLiteral("system-lock-screen"), Glyph::Lock));

    // The password command belongs with saving.
    QAction* password = window->addCommand(nullptr, QStringLiteral("documentPassword"), tr("Change Pass&word…"), {},
                                           [guard] {
                                               if (guard)
                                                   guard->documentPassword();
                                           });
    window->fileMenu()->insertAction(window->command(QStringLiteral("revertDocumentToSaved")), password);

    // Text import and export, with the commands that hand the records to other files.
    QAction* pageLayout = window->command(QStringLiteral("runPageLayout"));
    QAction* importText = window->addCommand(nullptr, QStringLiteral("importFromText"), tr("&Import Text File…"), {},
                                             [guard] {
                                                 if (guard)
                                                     guard->importFromText();
                                             });
    window->fileMenu()->insertAction(pageLayout, importText);
    QAction* exportText = window->addCommand(nullptr, QStringLiteral("exportToText"), tr("&Export Text File…"), {},
                                             [guard] {
                                                 if (guard)
                                                     guard->exportToText();
                                             });
    window->fileMenu()->insertAction(pageLayout, exportText);
    window->fileMenu()->insertSeparator(pageLayout);

    // The contact list's context menu.
    QAction* deleteContact = window->addCommand(nullptr, QStringLiteral("deleteRows"), tr("Delete Contact…"), {},
                                                [guard] {
                                                    if (guard)
                                                        guard->deleteRows();
                                                });
    // ActionsContextMenu makes the table's own actions its right-click menu. Here that is only
    // Delete Contact.
    m_window->ui.myTableView->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_window->ui.myTableView->addAction(deleteContact);
}

void MyDocument::buildToolbar(DocumentWindow* window)
{
    QToolBar* toolbar = m_window->ui.modernToolbar;
    toolbar->setIconSize(QSize(22, 22));
    // These names must match those registered in addCommands; command() on a missing name would
    // give nothing to add.
    for (const char* name : {"addRow", "duplicateRow", "deleteRow"})
        toolbar->addAction(window->command(QLatin1String(name)));
    toolbar->addSeparator();
    for (const char* name : {"switchViewEditMode", "editCategoriesSheet"})
        toolbar->addAction(window->command(QLatin1String(name)));
    toolbar->addSeparator();
    toolbar->addAction(window->command(QStringLiteral("lockDocument")));

    // The expanding spacer pushes the filter popup and the search field to the right end of the
    // toolbar.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);

    // The category filter: its first two items are fixed, the categories follow from index 2.
    auto* popup = new QComboBox(toolbar);
    popup->setObjectName(QStringLiteral("myActionPopup"));
    popup->setToolTip(tr("Show the contacts of one category"));
    popup->setAccessibleName(tr("Category filter"));
    popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    popup->setMinimumContentsLength(10);
    // Index 0 is Show All and index 1 is a separator. Category names are expected from index 2 on.
    popup->addItem(QStringLiteral("Show All"));
    popup->insertSeparator(1);
    connect(popup, &QComboBox::activated, this, [this](int index) {
        if (index == 0) {
            showAllCategory();
            return;
        }
        // The combo index is shifted by 2 to give the category's arranged position: index 4 gives
        // category 2. An out-of-range result, such as the separator's index 1 giving -1, only
        // restores the popup's state through updateCategoryChecks.
        const qsizetype category = index - 2;
        if (category < 0 || category >= m_categoryArrayControllerForMenu->arrangedCount()) {
            updateCategoryChecks();
            return;
        }
        // The category is chosen by its name, not by its index.
        doSelectCatMenu(CategoryBadges::nameOf(*m_categoryArrayControllerForMenu->arrangedObjectAt(category)));
    });
    toolbar->addWidget(popup);
    m_window->actionPopup = popup;

    auto* gap = new QWidget(toolbar);
    gap->setFixedWidth(6);
    toolbar->addWidget(gap);

    auto* search = new QLineEdit(toolbar);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(tr("Search"));
    search->setAccessibleName(tr("Search contacts"));
    search->setClearButtonEnabled(true);
    search->setFixedWidth(220);
    search->addAction(DocumentIcons::icon(QStringLiteral("edit-find"), DocumentIcons::Glyph::Search),
                      QLineEdit::LeadingPosition);
    auto* clear = new QAction(search);
    // With WidgetShortcut, Escape clears the field only while the field itself has focus.
    clear->setShortcut(Qt::Key_Escape);
    clear->setShortcutContext(Qt::WidgetShortcut);
    connect(clear, &QAction::triggered, search, &QLineEdit::clear);
    search->addAction(clear);
    // Every change stores the text, runs the document's search and then re-filters the controller,
    // in that order.
    connect(search, &QLineEdit::textChanged, this, [this](const QString& text) {
        setSearchText(text);
        doSearch();
        m_myArrayController->search();
    });
    // Mirrors text set on the document back into the field. The comparison stops the echo: setting
    // equal text would call setSearchText again through textChanged.
    connect(this, &MyDocument::searchTextChanged, search, [search](const QString& text) {
        if (search->text() != text)
            search->setText(text);
    });
    toolbar->addWidget(search);
    m_window->searchField = search;
}

void MyDocument::buildRecordPane()
{
    Ui::MyDocument& ui = m_window->ui;
    // Both category views show the categories of the same selected record.
    ui.categoryView->setMyArrayController(m_myArrayController);
    ui.categoryView2->setMyArrayController(m_myArrayController);
    // The name heading is scaled by 1.6 and the company line by 1.15 of its font size.
    DocumentStyle::setHeading(ui.viewName, 1.6);
    QFont subtitle = ui.viewCompany->font();
    subtitle.setPointSizeF(subtitle.pointSizeF() * 1.15);
    ui.viewCompany->setFont(subtitle);
    DocumentStyle::setSecondary(ui.viewCompany);
    // Only labels carrying a captionRole property are treated as captions.
    for (QLabel* caption : ui.whiteView->findChildren<QLabel*>()) {
        if (caption->property("captionRole").isValid())
            DocumentStyle::setSecondary(caption);
    }
    DocumentStyle::setSecondary(ui.emptyLabel);

    connect(ui.recordCategoryPopup, &QComboBox::activated, this, &MyDocument::categoryWasSet);
    // Typing in a field of the record marks the document edited.
    for (QLineEdit* field : ui.editForm->findChildren<QLineEdit*>()) {
        if (field->property("fieldKey").isValid())
            connect(field, &QLineEdit::textEdited, m_myArrayController, &FilteringArrayController::controlTextDidChange);
    }
    for (RecordTextEdit* field : ui.editForm->findChildren<RecordTextEdit*>())
        connect(field, &RecordTextEdit::textEdited, m_myArrayController, &FilteringArrayController::controlTextDidChange);
    connect(ui.isCompanyBox, &QCheckBox::clicked, this, [this] {
        isACompanySwitched();
        m_myArrayController->controlTextDidChange();
    });

    // Refreshes the pane when the selection, removability, a shown name part or the category
    // changes.
    connect(m_myArrayController, &Observable::valueChangedForKeyPath, m_window->window, [this](const QString& keyPath) {
        if (keyPath == QLatin1String("canRemove") || keyPath == QLatin1String("selection")
            || keyPath.startsWith(QLatin1String("selection.firstName"))
            || keyPath.startsWith(QLatin1String("selection.lastName"))
            || keyPath.startsWith(QLatin1String("selection.company"))
            || keyPath.startsWith(QLatin1String("selection.categoryPtr")))
            updateRecordPane();
    });
    connect(this, &MyDocument::selectedViewChanged, m_window->window, [this] { updateRecordPane(); });

    // In view mode an address field whose caption flag is on gets a button that opens it.
    for (int tag = 1; tag <= 15; ++tag) {
        const QString key = openFieldKey(tag);
        auto* value = ui.viewPage->findChild<QLabel*>(QStringLiteral("viewValue_") + key);
        QGridLayout* grid = nullptr;
        int index = -1;
        for (QGridLayout* candidate : ui.viewPage->findChildren<QGridLayout*>()) {
            // index is assigned inside the condition, so when the loop breaks it holds the label's
            // position in that grid.
            if (value && (index = candidate->indexOf(value)) >= 0) {
                grid = candidate;
                break;
            }
        }
        if (!grid)
            continue;
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        auto* button = new QToolButton(ui.viewPage);
        // The tag is padded to two digits: tag 7 gives "openField07".
        button->setObjectName(QStringLiteral("openField%1").arg(tag, 2, 10, QLatin1Char('0')));
        // updateOpenButtons finds the open buttons by this property. Show-all buttons lack it, so
        // they read as tag 0 and are skipped there.
        button->setProperty("openTag", tag);
        button->setText(tr("Open"));
        button->setToolTip(tr("Open this address"));
        button->setAccessibleName(button->toolTip());
        button->setAutoRaise(true);
        button->hide();
        connect(button, &QToolButton::clicked, this, [this, tag] { openField(tag); });
        // Placed in the first column after the value's span: a value at column 1 spanning 1 puts
        // the button at column 2.
        grid->addWidget(button, row, column + columnSpan, Qt::AlignLeft | Qt::AlignTop);
    }
    // A value shown in part gets a button that shows it whole.
    for (QGridLayout* grid : ui.viewPage->findChildren<QGridLayout*>()) {
        // count() grows as buttons are added inside this loop. The new items are tool buttons, not
        // RecordValueLabel, so they are skipped.
        for (int index = 0; index < grid->count(); ++index) {
            auto* value = qobject_cast<RecordValueLabel*>(grid->itemAt(index)->widget());
            if (!value || !value->property("fieldKey").isValid())
                continue;
            const QString key = value->property("fieldKey").toString();
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            auto* button = new QToolButton(ui.viewPage);
            button->setObjectName(QStringLiteral("showAll_") + key);
            button->setText(tr("Show All"));
            button->setToolTip(tr("Show the whole value"));
            button->setAccessibleName(button->toolTip());
            button->setAutoRaise(true);
            button->hide();
            // The button appears exactly while the label reports that its value is cut.
            connect(value, &RecordValueLabel::cutChanged, button, &QWidget::setVisible);
            connect(button, &QToolButton::clicked, this, [this, key] {
                if (!m_window || !m_window->alive())
                    return;
                // The dialog's caption is the field's caption from the label dictionary, or the
                // raw key when there is no dictionary.
                const QString caption = m_myLabelDictionary ? m_myLabelDictionary->objectForKey(key).stringValue() : key;
                // The value is read when the button is clicked, so it belongs to whichever record
                // is selected at that moment.
                showWholeValue(m_window->window, caption,
                               m_myArrayController->valueForKeyPath(kSelectionPrefix + u'.' + key).stringValue());
            });
            // One column further out than an open button: a value at column 1 spanning 1 puts this
            // at column 3, leaving column 2 free for Open.
            grid->addWidget(button, row, column + columnSpan + 1, Qt::AlignLeft | Qt::AlignTop);
        }
    }
    // Caption flags live in the label dictionary, so changing it can show or hide open buttons.
    connect(m_keyValues, &Observable::valueChangedForKeyPath, m_window->window, [this](const QString& keyPath) {
        if (keyPath.startsWith(QLatin1String("myLabelDictionary")))
            updateOpenButtons();
    });
    connect(m_myArrayController, &Observable::valueChangedForKeyPath, m_window->window,
            [this](const QString& keyPath) {
                if (keyPath.startsWith(QLatin1String("selection")))
                    updateOpenButtons();
            });
}

void MyDocument::updateOpenButtons()
{
    if (!m_window || !m_window->alive())
        return;
    // An open button shows only in view mode, when its "openNN" flag in the dictionary is on and
    // the field's value is not blank. For tag 3 the flag key is "open03".
    const bool viewing = m_selectedView == ViewModeView;
    for (QToolButton* button : m_window->ui.viewPage->findChildren<QToolButton*>()) {
        const int tag = button->property("openTag").toInt();
        // Skips the show-all buttons and any other tool button without an openTag.
        if (tag < 1)
            continue;
        const QString flag = QStringLiteral("open%1").arg(tag, 2, 10, QLatin1Char('0'));
        const QString value =
            m_myArrayController->valueForKeyPath(QStringLiteral("selection.") + openFieldKey(tag)).stringValue();
        button->setVisible(viewing && m_myLabelDictionary && m_myLabelDictionary->objectForKey(flag).boolValue()
                           && !value.trimmed().isEmpty());
    }
}

void MyDocument::buildLockedView()
{
    Ui::MyDocument& ui = m_window->ui;
    // A 72-pixel lock picture, drawn in the palette's placeholder colour.
    ui.lockIcon->setPixmap(DocumentIcons::picture(DocumentIcons::Glyph::Locked, 72,
                                                  ui.lockIcon->palette().color(QPalette::PlaceholderText)));
    DocumentStyle::setHeading(ui.lockedTitle, 1.4);
    DocumentStyle::setSecondary(ui.lockedInfo);
    // Hidden here; it is handed to the document, which controls it from then on.
    ui.decryptProgressIndicator->hide();
    setDecryptProgressIndicator(ui.decryptProgressIndicator);
    // The field is guarded so that Return or the unlock button do nothing if it has been
    // destroyed.
    QPointer<QLineEdit> field = ui.passwordToDecryptField;
    auto submit = [this, field] {
        if (field)
            submitPasswordToDecrypt(field);
    };
    connect(ui.passwordToDecryptField, &QLineEdit::returnPressed, this, submit);
    connect(ui.unlockButton, &QPushButton::clicked, this, submit);
}

void MyDocument::applyTableFont()
{
    // Null before the window exists or after it is gone. In that case there is nothing to style.
    QTableView* table = myTableView();
    if (!table)
        return;
    const QFont font = CategoryBadges::tableFont();
    table->setFont(font);
    // The header takes the font of its kind from the application until it is
    // given one, also when the table's font was set first.
    table->horizontalHeader()->setFont(font);
    // Row height is the font's line height plus 10: a 16-pixel font gives 26-pixel rows.
    table->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 10);
    table->viewport()->update();
}

void MyDocument::updateRecordPane()
{
    if (!m_window || !m_window->alive())
        return;
    Ui::MyDocument& ui = m_window->ui;
    const DictionaryRef record = m_myArrayController->firstSelectedObject();
    // The pane scrolls back to the top only when a different record comes into view. shownRecord
    // is a weak reference, so a deleted record counts as a change.
    if (record != m_window->shownRecord.lock()) {
        m_window->shownRecord = record;
        for (QScrollArea* pane : {ui.viewScroll, ui.editScroll})
            pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->minimum());
    }
    // With nothing selected the empty page shows; otherwise the view or edit page, following
    // m_selectedView.
    if (!record)
        ui.recordModes->setCurrentWidget(ui.emptyPage);
    else
        ui.recordModes->setCurrentWidget(m_selectedView == EditModeView ? ui.editPage : ui.viewPage);
    if (record) {
        // A name of megabytes is shown by its beginning: the heading lays out all it holds.
        const auto part = [&record](const char* key) {
            // Reads one character more than is shown, so that a name longer than the limit can be
            // told from one exactly 120 long without copying all of it.
            return record->objectForKey(QLatin1String(key)).stringValue().left(kShownNameLength + 1);
        };
        QString name = part("firstName");
        const QString last = part("lastName");
        // The space is added only when both parts are non-empty, so a lone first or last name has
        // no stray space.
        if (!name.isEmpty() && !last.isEmpty())
            name += u' ';
        name += last;
        // A name that is blank after trimming falls back to the company.
        const QString shown = name.trimmed().isEmpty() ? part("company") : name;
        // Up to 120 characters are shown as they are. Anything longer goes through LongText::head
        // with that limit and is then made wrappable.
        ui.viewName->setText(shown.size() > kShownNameLength
                                 ? LongText::wrappable(LongText::head(shown, kShownNameLength, 3), 30)
                                 : shown);
    } else {
        ui.viewName->clear();
    }
    ui.categoryView->update();
    ui.categoryView2->update();
    updateRecordCategoryPopup();
    updateOpenButtons();
}

namespace {
// A selectable label keeps the last text it showed in a text document of its
// own until it is shown again, also after its text was cleared; a locked
// window must not keep it. Turning selection off and on drops that document.
void forgetShownText(QWidget* pane)
{
    // Labels without text interaction keep no such document and are left alone.
    for (QLabel* label : pane->findChildren<QLabel*>()) {
        const Qt::TextInteractionFlags flags = label->textInteractionFlags();
        if (flags == Qt::NoTextInteraction)
            continue;
        label->clear();
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setTextInteractionFlags(flags);
    }
}
} // namespace

void MyDocument::updateLockedView()
{
    if (!m_window || !m_window->alive())
        return;
    Ui::MyDocument& ui = m_window->ui;
    // Locked means isEncrypted is true: the lock page replaces the unlocked page, and the filter
    // and search controls are disabled.
    const bool locked = isEncrypted();
    ui.lockStack->setCurrentWidget(locked ? ui.lockedPage : ui.unlockedPage);
    if (m_window->actionPopup)
        m_window->actionPopup->setEnabled(!locked);
    if (m_window->searchField)
        m_window->searchField->setEnabled(!locked);
    if (locked) {
        ui.passwordToDecryptField->setFocus(Qt::OtherFocusReason);
        // Text of the last shown record is dropped from the view page's selectable labels, so it
        // does not stay behind the lock.
        forgetShownText(ui.viewPage);
        // Its undo history keeps what was searched for; setting the same
        // text drops the history and changes nothing else.
        if (QLineEdit* search = m_window->searchField)
            search->setText(search->text());
    }
}

// Set-up

void MyDocument::windowControllerDidLoadNib(DocumentWindow* window)
{
    // The text colour comes from the active palette's WindowText.
    setProperTextColor(window->palette().color(QPalette::Active, QPalette::WindowText));

    m_mySplitViewDelegate->awakeFromNib();
    // Each pane is kept between its minimum and maximum width. Extra width is shared equally, and
    // neither pane can collapse.
    m_mySplitViewDelegate->setMinHSizeLeft(kLeftPaneMinimum);
    m_mySplitViewDelegate->setMaxHSizeLeft(kLeftPaneMaximum);
    m_mySplitViewDelegate->setMinHSizeRight(kRightPaneMinimum);
    m_mySplitViewDelegate->setMaxHSizeRight(kRightPaneMaximum);
    m_mySplitViewDelegate->setGrowingRule(QvTwoPaneSplitDelegate::ShareEqually);
    m_mySplitViewDelegate->setCanCollapseLeft(false);
    m_mySplitViewDelegate->setCanCollapseRight(false);

    // Every record needs a category: a document starts with one.
    if (m_myCategoryArrayController->arrangedCount() == 0)
        m_myCategoryArrayController->addObject(m_myCategoryArrayController->newObject());

    // The submenu is set up first and then synchronised with the categories.
    setUpCategorySubMenu();
    synkCategorySubMenu();
    // A document without a file URL is new and takes the current time as its creation date.
    if (fileURL().isEmpty())
        m_documentCreationDate = Value::dateFromDateTime(Clock::now());
    if (isEncrypted())
        m_window->ui.modernToolbar->hide();
    // Clears the change count after the set-up above, so a freshly opened window does not show as
    // edited.
    updateChangeCount(ChangeCleared);
    // Setting the flag to true first makes showSearchInfoView(false) differ from it, so the call
    // does hide the strip rather than return early.
    m_prevFilterInaction = true;
    showSearchInfoView(false);

    QPointer<DocumentWindow> shown(window);
    QPointer<QvSplitView> split(m_window->splitView);
    // Posted so that it runs after the current event has been handled. Both pointers are guarded,
    // since the window or the split may be gone by then. The list pane starts 300 pixels wide.
    MainQueue::post(window, [shown, split] {
        if (!shown)
            return;
        WindowSize::centreOnScreen(shown);
        if (split)
            split->setPosition(kInitialListWidth, 0);
        shown->raise();
        shown->activateWindow();
    });
}

bool MyDocument::eventFilter(QObject* watched, QEvent* event)
{
    // Only notices the activation. The event still goes on to the base filter and is not consumed
    // here.
    if (event->type() == QEvent::WindowActivate && m_window && watched == m_window->window)
        windowDidBecomeKey(m_window->window);
    return QvCryptoDoc::eventFilter(watched, event);
}

void MyDocument::windowDidBecomeKey(QWidget* window)
{
    if (!window || !m_window || window != m_window->window)
        return;
    // Asks only when a mandatory password is required, none is set and the document is open. The
    // flag is cleared on every activation, so the request is made at most once, posted to run
    // after activation finishes.
    if (m_requiresMandatoryPassword && plainPassword().isEmpty() && isDecrypted()) {
        QPointer<MyDocument> guard(this);
        MainQueue::post(this, [guard] { guard->askMandatoryPasswordToProtectDocument(); });
    }
    m_requiresMandatoryPassword = false;
}

// The filter strip

void MyDocument::showSearchInfoView(bool show)
{
    // m_prevFilterInaction holds the strip's last requested state, so repeating a state does
    // nothing.
    if (show == m_prevFilterInaction)
        return;
    m_prevFilterInaction = show;
    if (QWidget* strip = grayStatusView())
        strip->setVisible(show);
}

// Captions

void MyDocument::editLabelSheet()
{
    // Opens only while the document is decrypted and the window is live. An open caption sheet
    // blocks a second one.
    if (!isDecrypted() || !m_window || !m_window->alive() || m_window->labelSheet)
        return;
    auto* sheet = new LabelSheet(m_window->window);
    m_window->labelSheet = sheet;
    QString errors;
    // The caption sheet binds only the document's key values. A binding failure logs a warning and
    // the sheet still opens.
    if (!Binding::bindTree(sheet, {{QStringLiteral("document"), m_keyValues}}, &errors))
        qWarning("caption sheet: %s", qPrintable(errors));
    connect(sheet->restoreButton(), &QPushButton::clicked, this, &MyDocument::setDefaultDictionaryLabel);
    connect(sheet->doneButton(), &QPushButton::clicked, this, &MyDocument::closeLabelSheet);
    Sheet::Options options;
    options.deleteWhenEnded = true;
    QPointer<MyDocument> guard(this);
    // The completion runs on whatever response ends the sheet and is guarded in case the document
    // is gone.
    Sheet::begin(sheet, m_window->window, [guard](int) {
        // However the sheet ends, what was typed in it stays: the document has changed.
        if (guard)
            guard->markChangeDone();
    }, options);
}

void MyDocument::closeLabelSheet()
{
    // The Done button ends the sheet with OK. The sheet is deleted afterwards because of
    // deleteWhenEnded.
    if (m_window && m_window->labelSheet)
        Sheet::end(m_window->labelSheet, Alert::ModalResponseOK);
}

// Redraw helpers

void MyDocument::isACompanySwitched()
{
    // Table rows are redrawn so that they pick up the company flag.
    if (QTableView* table = myTableView())
        table->viewport()->update();
}

void MyDocument::scrollListViewToBottom()
{
    if (QTableView* table = myTableView())
        table->scrollToBottom();
}

void MyDocument::scrollToRecord(const DictionaryRef& record)
{
    QTableView* table = myTableView();
    // Gives -1 for a null record or one that is not among the arranged objects, such as a record
    // hidden by the filter. Then nothing scrolls.
    const qsizetype row = record ? m_myArrayController->indexOfArrangedObject(record.get()) : -1;
    if (table && row >= 0)
        table->scrollTo(table->model()->index(static_cast<int>(row), 0));
}
