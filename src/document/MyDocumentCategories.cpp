// The category sheet, the category items of the window and the record's category.
#include "document/MyDocument.h"

#include "document/CategoryBadges.h"
#include "document/CategoryDelegates.h"
#include "document/CategorySheet.h"
#include "document/CategoryTableModel.h"
#include "document/CategoryView.h"
#include "document/FilteringArrayController.h"
#include "document/MyDocumentWindow_p.h"
#include "document/QvColoredCategoryArrayController.h"
#include "platform/Binding.h"
#include "platform/LiteralText.h"
#include "platform/MainQueue.h"
#include "platform/Sheet.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>

namespace {

// A category name as the text of a menu item.
QString menuText(const QString& name)
{
    // A category with no name still gets a menu item, its text a single space.
    return name.isEmpty() ? QStringLiteral(" ") : LiteralText::forAccessKeys(name);
}

// The first category of the list so named: exactly, else ignoring case as the filter does.
qsizetype indexOfCategoryNamed(const ArrayController* categories, const QString& name)
{
    // Exact match first: with "work" then "Work", the name "Work" gives 1, while "WORK" gives 0
    // from the second pass; none gives -1.
    const qsizetype count = categories->arrangedCount();
    for (qsizetype i = 0; i < count; ++i)
        if (CategoryBadges::nameOf(*categories->arrangedObjectAt(i)) == name)
            return i;
    for (qsizetype i = 0; i < count; ++i)
        if (CategoryBadges::nameOf(*categories->arrangedObjectAt(i)).toLower() == name.toLower())
            return i;
    return -1;
}

// Return in the table acts on the cell (a colour opens its chooser, a name is
// edited) instead of reaching the sheet's default button, which would end it.
class CategoryTableKeys : public QObject {
public:
    // Parented to the table, so the filter goes with it.
    CategoryTableKeys(QTableView* table, std::function<void(const QModelIndex&)> chooseColor)
        : QObject(table), m_table(table), m_chooseColor(std::move(chooseColor))
    {
        table->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only key presses on the table itself are looked at.
        if (watched != m_table || event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // The Return that ends the editing of a name comes up from its field.
        if (QApplication::focusWidget() != m_table)
            return true;
        const QModelIndex index = m_table->currentIndex();
        // With no current cell, the key is not handled here.
        if (!index.isValid())
            return false;
        if (index.column() == CategoryTableModel::NameColumn)
            m_table->edit(index);
        else
            m_chooseColor(index);
        return true;
    }

private:
    QTableView* m_table;
    std::function<void(const QModelIndex&)> m_chooseColor;
};

} // namespace

// Builds the category sheet, wires its table and buttons, and shows it over the document window.
void MyDocument::editCategoriesSheet()
{
    // Nothing happens while the document is locked, without a live window, or while the sheet is
    // already up.
    if (!isDecrypted() || !m_window || !m_window->alive() || m_window->categorySheet)
        return;
    DocumentWindow* window = m_window->window;
    auto* sheet = new CategorySheet(window);
    // Recorded so that a second call returns at once and closeCategoriesSheet finds the sheet.
    m_window->categorySheet = sheet;
    QTableView* table = sheet->categoryTable();
    // Edits in the table go into the categories through m_myCategoryArrayController; the model is
    // the sheet's child.
    auto* model = new CategoryTableModel(m_myCategoryArrayController, sheet);
    table->setModel(model);
    auto* editField = new QvCategoryEditFieldDelegate(table, this, sheet);
    table->setItemDelegate(new MyCategoryTableDelegate(editField, sheet));
    table->setFont(CategoryBadges::tableFont());
    // Each row is the font's height plus 10 pixels.
    table->verticalHeader()->setDefaultSectionSize(QFontMetrics(table->font()).height() + 10);
    table->horizontalHeader()->setSectionResizeMode(CategoryTableModel::NameColumn, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(CategoryTableModel::BackColorColumn, QHeaderView::Fixed);
    table->horizontalHeader()->setSectionResizeMode(CategoryTableModel::TextColorColumn, QHeaderView::Fixed);
    // Both colour columns stay 96 pixels wide; the name takes the rest.
    table->horizontalHeader()->resizeSection(CategoryTableModel::BackColorColumn, 96);
    table->horizontalHeader()->resizeSection(CategoryTableModel::TextColorColumn, 96);
    // The table's selection is the controller's, which removeCategory removes.
    linkTableSelection(table, m_myCategoryArrayController);

    connect(sheet->addButton(), &QPushButton::clicked, this, &MyDocument::addNewCategory);
    connect(sheet->removeButton(), &QPushButton::clicked, this, &MyDocument::removeCategory);
    connect(sheet->doneButton(), &QPushButton::clicked, this, &MyDocument::closeCategoriesSheet);
    // A colour cell opens the colour chooser: a double click, or Return.
    auto chooseColor = [this, sheet, model](const QModelIndex& index) {
        // Only one colour chooser at a time, and never for the name column.
        if (!index.isValid() || index.column() == CategoryTableModel::NameColumn || sheet->colorDialog())
            return;
        // Starts at the cell's current colour.
        auto* dialog = new QColorDialog(index.data(Qt::EditRole).value<QColor>(), sheet);
        dialog->setWindowTitle(index.column() == CategoryTableModel::BackColorColumn ? tr("Badge Colour")
                                                                                    : tr("Text Colour"));
        sheet->setColorDialog(dialog);
        // Follows the row if the list is rearranged; if the row is removed, the chosen colour is
        // dropped.
        QPersistentModelIndex where(index);
        QPointer<CategoryTableModel> target(model);
        Sheet::Options options;
        options.deleteWhenEnded = true;
        Sheet::begin(dialog, sheet, [where, target, dialog = QPointer<QColorDialog>(dialog)](int code) {
            // Only OK sets the colour; any other end leaves the cell as it was.
            if (code == Alert::ModalResponseOK && dialog && target && where.isValid())
                target->setData(where, dialog->selectedColor(), Qt::EditRole);
        }, options);
    };
    connect(table, &QAbstractItemView::doubleClicked, sheet, chooseColor);
    new CategoryTableKeys(table, chooseColor);
    auto* removeKey = new QAction(sheet);
    // The Delete key removes the selected category, only while the table has the focus.
    removeKey->setShortcut(QKeySequence::Delete);
    removeKey->setShortcutContext(Qt::WidgetShortcut);
    connect(removeKey, &QAction::triggered, this, &MyDocument::removeCategory);
    table->addAction(removeKey);

    QString errors;
    // Names the sheet's bindings may use; if binding fails, only a warning is written and the
    // sheet is still shown.
    if (!Binding::bindTree(sheet, {{QStringLiteral("categories"), m_myCategoryArrayController},
                                   {QStringLiteral("document"), m_keyValues}},
                           &errors))
        qWarning("category sheet: %s", qPrintable(errors));

    Sheet::Options options;
    options.deleteWhenEnded = true;
    QPointer<MyDocument> guard(this);
    Sheet::begin(sheet, window, [guard, sheet = QPointer<CategorySheet>(sheet)](int) {
        // A colour chooser still open ends with the sheet, without setting its colour.
        if (sheet && sheet->colorDialog())
            Sheet::end(sheet->colorDialog(), Alert::ModalResponseAbort);
        if (guard)
            guard->synkCategorySubMenu();
    }, options);
    table->setFocus();
}

void MyDocument::closeCategoriesSheet()
{
    if (!m_window || !m_window->categorySheet)
        return;
    // The colour chooser is aborted before the sheet ends, so a colour not yet taken is dropped.
    CategorySheet* sheet = m_window->categorySheet;
    if (sheet->colorDialog())
        Sheet::end(sheet->colorDialog(), Alert::ModalResponseAbort);
    Sheet::end(sheet, Alert::ModalResponseOK);
}

void MyDocument::addNewCategory()
{
    if (!isDecrypted())
        return;
    // The new category goes to the end of the list.
    m_myCategoryArrayController->addObject(m_myCategoryArrayController->newObject());
    markChangeDone();
    QPointer<MyDocument> guard(this);
    // Scrolling and the menu rebuild wait on the main queue, after the add.
    MainQueue::post(this, [guard] {
        guard->scrollCategoryViewToBottom();
        guard->synkCategorySubMenu();
    });
}

void MyDocument::removeCategory()
{
    if (!isDecrypted())
        return;
    // Removes the controller's selection, the category selected in the table.
    m_myCategoryArrayController->remove();
    MainQueue::post(this, [this] { synkCategorySubMenu(); });
}

void MyDocument::scrollCategoryViewToBottom()
{
    if (QTableView* table = myCategoryTableView())
        table->scrollToBottom();
}

void MyDocument::categoryWasSet(int index)
{
    // The records' table is redrawn even when the index is refused below.
    if (QTableView* table = myTableView())
        table->viewport()->update();
    // The pop-up may be out of step with the list; an index that names no category does nothing.
    if (index < 0 || index >= m_categoryArrayControllerForMenu->arrangedCount() || !m_myArrayController->canRemove())
        return;
    // The index counts in the menu controller's arranged order, the same order both pop-ups are
    // filled in.
    executePostCategorySet(m_categoryArrayControllerForMenu->arrangedObjectAt(index));
    markChangeDone();
    // Either view may be absent; only existing ones are redrawn.
    for (CategoryView* view : {categoryView(), categoryView2()})
        if (view)
            view->update();
}

void MyDocument::executePostCategorySet(const DictionaryRef& category)
{
    m_myArrayController->setCurrentObjectAccordingToCategory(category);
}

void MyDocument::synkNotesWithCategory()
{
    if (QTableView* table = myTableView())
        table->viewport()->update();
    if (QTableView* table = myCategoryTableView())
        table->viewport()->update();
    markChangeDone();
}

void MyDocument::setUpCategorySubMenu()
{
    // The submenu is attached only when the window and both menu parts exist.
    if (!m_window || !m_window->alive() || !m_window->categorySuperMenuItem || !m_window->categoryMenu)
        return;
    m_window->categorySuperMenuItem->setMenu(m_window->categoryMenu);
}

void MyDocument::synkCategorySubMenu()
{
    // Rearranged first, so the counts and indexes below match the current list.
    m_categoryArrayControllerForMenu->rearrangeObjects();
    // The filter follows a rename of its category, and ends with its removal.
    if (!categoryString().isEmpty()) {
        // If the category object no longer exists, lock gives nothing and the filter is left as it
        // is.
        if (const DictionaryRef filtered = m_filteredCategory.lock()) {
            // Still alive but out of the list: it was removed, and every record is shown again.
            if (m_myCategoryArrayController->contentIndexOf(filtered.get()) < 0) {
                showAllCategory();
            } else if (CategoryBadges::nameOf(*filtered) != categoryString()) {
                // The filter takes the new name, and the records are arranged again under it.
                m_myArrayController->setCategoryString(CategoryBadges::nameOf(*filtered));
                m_myArrayController->rearrangeObjects();
            }
        }
    }
    if (m_window && m_window->alive()) {
        const qsizetype count = m_categoryArrayControllerForMenu->arrangedCount();
        if (QComboBox* popup = m_window->actionPopup) {
            // Signals are blocked, so rebuilding the items selects no category.
            const QSignalBlocker blocker(popup);
            // The first two items stay; category i becomes item 2 + i, so the first category is
            // item 2.
            while (popup->count() > 2)
                popup->removeItem(popup->count() - 1);
            for (qsizetype i = 0; i < count; ++i)
                popup->insertItem(static_cast<int>(2 + i),
                                  CategoryBadges::itemText(
                                      CategoryBadges::nameOf(*m_categoryArrayControllerForMenu->arrangedObjectAt(i)),
                                      popup->fontMetrics()));
        }
        if (QMenu* menu = m_window->categoryMenu) {
            // An action already deleted leaves a null pointer, and deleting null does nothing.
            for (const QPointer<QAction>& action : std::as_const(m_window->categoryActions))
                delete action.data();
            m_window->categoryActions.clear();
            // A locked document shows none of its categories, nor the one it starts with.
            if (m_window->categorySuperMenuItem)
                m_window->categorySuperMenuItem->setEnabled(isDecrypted());
            const qsizetype listed = isDecrypted() ? count : 0;
            for (qsizetype i = 0; i < listed; ++i) {
                const QString name = CategoryBadges::nameOf(*m_categoryArrayControllerForMenu->arrangedObjectAt(i));
                auto* action = new QAction(menuText(CategoryBadges::itemText(name, menu->fontMetrics())), menu);
                action->setObjectName(QStringLiteral("doSelectCatMenu"));
                action->setData(name);
                action->setCheckable(true);
                // The action keeps the name, not the index.
                connect(action, &QAction::triggered, this, [this, name] { doSelectCatMenu(name); });
                menu->addAction(action);
                m_window->categoryActions.append(action);
            }
        }
    }
    updateCategoryChecks();
    updateRecordCategoryPopup();
}

void MyDocument::updateCategoryChecks()
{
    if (!m_window || !m_window->alive())
        return;
    // An empty string means no category filter.
    const QString current = categoryString();
    if (QComboBox* popup = m_window->actionPopup) {
        const QSignalBlocker blocker(popup);
        if (current.isEmpty()) {
            // No filter selects the first fixed item.
            popup->setCurrentIndex(0);
        } else {
            const qsizetype index = indexOfCategoryNamed(m_categoryArrayControllerForMenu, current);
            // A filter naming no listed category leaves no item selected.
            popup->setCurrentIndex(index < 0 ? -1 : static_cast<int>(2 + index));
        }
    }
    // Each item's check and enabled state follow the current filter.
    if (QAction* showAll = m_window->showAllAction)
        validateMenuItem(showAll);
    for (const QPointer<QAction>& action : std::as_const(m_window->categoryActions))
        if (action)
            validateMenuItem(action);
}

void MyDocument::updateRecordCategoryPopup()
{
    QComboBox* popup = recordCategoryPopup();
    if (!popup)
        return;
    const QSignalBlocker blocker(popup);
    // Rebuilt from nothing, in the menu controller's arranged order, so item i is
    // arrangedObjectAt(i).
    popup->clear();
    const qsizetype count = m_categoryArrayControllerForMenu->arrangedCount();
    for (qsizetype i = 0; i < count; ++i)
        popup->addItem(CategoryBadges::itemText(CategoryBadges::nameOf(*m_categoryArrayControllerForMenu->arrangedObjectAt(i)),
                                                popup->fontMetrics()));
    const DictionaryRef record = m_myArrayController->firstSelectedObject();
    // The first selected record's category; none selected, or no category, leaves no item chosen.
    const DictionaryRef category =
        record ? record->objectForKey(FilteringArrayController::kCategoryPtr).dictionary() : nullptr;
    popup->setCurrentIndex(
        category ? static_cast<int>(m_categoryArrayControllerForMenu->indexOfArrangedObject(category.get())) : -1);
    // With no record selected there is nothing to set, so the pop-up is disabled.
    popup->setEnabled(record != nullptr);
}
