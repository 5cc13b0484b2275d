/*
 * Base document: holds the file URL, a change count fed by the undo stack and by explicit calls,
 * the window and the printer settings. It runs save, save as, revert, close and print through
 * sheet-modal alerts and dialogs. Reading goes readFromURL then readFromData, and writing goes
 * writeToURL, piecesOfType, then dataOfType; in this base the data methods only report failure. A
 * save goes saveToURL, the changed-file check, an optional alert, then writeSavedFile, which
 * records the written file's identity for the next check. Every deferred callback holds a QPointer
 * to the document and returns if it has been destroyed.
 */
#include "platform/Document.h"

#include "platform/Alert.h"
#include "platform/DocumentController.h"
#include "platform/DocumentWindow.h"
#include "platform/FileChooser.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/Sheet.h"

#include <QAction>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QUndoStack>

#include <cstdlib>

// The undo stack's index drives the change count through undoIndexChanged, and its undo and redo
// texts refresh the state of the commands.
Document::Document(QObject* parent) : QObject(parent), m_undoStack(std::make_unique<QUndoStack>())
{
    connect(m_undoStack.get(), &QUndoStack::indexChanged, this, &Document::undoIndexChanged);
    connect(m_undoStack.get(), &QUndoStack::undoTextChanged, this, &Document::userInterfaceStateChanged);
    connect(m_undoStack.get(), &QUndoStack::redoTextChanged, this, &Document::userInterfaceStateChanged);
}

Document::~Document()
{
    // Subclasses are gone by now; the undo stack must not report to them
    // while it is taken apart with this object.
    QObject::disconnect(m_undoStack.get(), nullptr, this, nullptr);
    // A document not yet closed is still listed by its controller, so it removes itself here;
    // otherwise close has already done so.
    if (!m_closed && m_controller)
        m_controller->removeDocument(this);
    delete m_window;
}

void Document::setFileURL(const QUrl& url)
{
    if (url == m_fileURL)
        return;
    m_fileURL = url;
    emit fileURLChanged();
    emit userInterfaceStateChanged();
}

// Number 0 or 1 shows as plain "Untitled", and number 3 as "Untitled 3".
QString Document::displayName() const
{
    if (!m_fileURL.isEmpty())
        return QFileInfo(m_fileURL.toLocalFile()).fileName();
    return m_untitledNumber <= 1 ? tr("Untitled") : tr("Untitled %1").arg(m_untitledNumber);
}

// Emits only when the count actually moves; ChangeCleared at 0 emits nothing. From 2, ChangeUndone
// to 1 emits changeCountChanged alone, while 1 to 0 also emits userInterfaceStateChanged.
void Document::updateChangeCount(ChangeType change)
{
    const int before = m_changeCount;
    switch (change) {
    case ChangeDone:
    case ChangeRedone: ++m_changeCount; break;
    case ChangeUndone: --m_changeCount; break;
    case ChangeCleared: m_changeCount = 0; break;
    }
    if (m_changeCount == before)
        return;
    emit changeCountChanged();
    // Commands follow whether there are changes, not how many: an import that
    // marks each of its records would otherwise validate them all each time.
    if ((before != 0) != (m_changeCount != 0))
        emit userInterfaceStateChanged();
}

void Document::undoIndexChanged(int index)
{
    // steps is how far the index moved, so undoing three commands at once (index 5 to 2) counts
    // three changes.
    const int steps = std::abs(index - m_undoIndex);
    m_undoIndex = index;
    // Emptying the stack (after a revert) moves the index without undoing anything.
    if (m_undoStack->count() == 0)
        return;
    // An undo is counted as a change like the step it takes back. Counted down,
    // it would cancel a step that marks itself changed, and a document saved
    // before the undo would look as it is on disk while the file differs.
    for (int i = 0; i < steps; ++i)
        updateChangeCount(ChangeDone);
}

// No type is readable here; a subclass overrides this to parse its data.
bool Document::readFromData(const QByteArray&, const QString& typeName, QString* error)
{
    if (error)
        *error = tr("Documents of type “%1” cannot be read.").arg(typeName);
    return false;
}

std::optional<QByteArray> Document::dataOfType(const QString& typeName, QString* error)
{
    if (error)
        *error = tr("Documents of type “%1” cannot be written.").arg(typeName);
    return std::nullopt;
}

// Unless overridden, the whole document is one piece; writeToURL passes all pieces together to
// FileWrite::writeWholeFile.
std::optional<QByteArrayList> Document::piecesOfType(const QString& typeName, QString* error)
{
    std::optional<QByteArray> data = dataOfType(typeName, error);
    if (!data)
        return std::nullopt;
    return QByteArrayList{std::move(*data)};
}

bool Document::readFromURL(const QUrl& url, const QString& typeName, QString* error)
{
    QString why;
    QByteArray data;
    // Looked at before the read: a file replaced in between is then taken for
    // changed at the next save, rather than its changes for ours.
    const QString path = url.toLocalFile();
    const std::optional<FileIdentity> state = FileIdentity::ofFile(path);
    // The known path and file state are only recorded after readFromData accepts the data, so a
    // failed read keeps those of the earlier file.
    switch (FileRead::readRegularFile(path, kLargestReadableFile, data, &why)) {
    case FileRead::Status::Read:
        if (readFromData(data, typeName, &why)) {
            m_knownFilePath = path;
            m_knownFileState = state;
            return true;
        }
        break;
    case FileRead::Status::Failed:
        break;
    case FileRead::Status::Folder:
        why = tr("It is a folder, not a document.");
        break;
    case FileRead::Status::NotRegular:
        why = tr("It is a device, pipe or socket, not a document.");
        break;
    case FileRead::Status::TooLarge:
        why = fileTooLargeMessage();
        break;
    }
    // Failed keeps the reason readRegularFile gave; the other statuses replace it with their own
    // message.
    if (error)
        *error = why;
    return false;
}

QString Document::fileTooLargeMessage() const
{
    return tr("The file is too large to be a document of this kind.");
}

bool Document::writeToURL(const QUrl& url, const QString& typeName, QString* error, bool* replaced)
{
    // replaced starts false, so a caller sees false when conversion fails before any file is
    // touched.
    if (replaced)
        *replaced = false;
    QString why;
    const std::optional<QByteArrayList> pieces = piecesOfType(typeName, &why);
    if (!pieces) {
        if (error)
            *error = why;
        return false;
    }
    return FileWrite::writeWholeFile(url.toLocalFile(), *pieces, error, replaced);
}

bool Document::revertToContentsOfURL(const QUrl& url, const QString& typeName, QString* error)
{
    if (!readFromURL(url, typeName, error))
        return false;
    // Clearing the stack moves its index, which undoIndexChanged ignores because the stack is then
    // empty; the count is then reset to 0.
    m_undoStack->clear();
    updateChangeCount(ChangeCleared);
    emit userInterfaceStateChanged();
    return true;
}

void Document::saveDocument()
{
    saveDocumentWithCompletion({});
}

void Document::saveDocumentAs()
{
    askForFileAndSave({});
}

void Document::saveDocumentWithCompletion(std::function<void(bool)> completion)
{
    // An untitled document asks for a location; a titled one saves in place without asking.
    if (m_fileURL.isEmpty())
        askForFileAndSave(std::move(completion));
    else
        saveToURL(m_fileURL, false, std::move(completion));
}

QString Document::fileExtension() const
{
    const QStringList extensions = m_controller ? m_controller->fileExtensionsFromType(m_fileType) : QStringList{};
    // The first extension of the document's type is used; it is empty without a controller or
    // without a known extension.
    return extensions.value(0);
}

void Document::askForFileAndSave(std::function<void(bool)> completion)
{
    const QString extension = fileExtension();
    FileChooserOptions options;
    options.title = m_fileURL.isEmpty() ? tr("Save") : tr("Save As");
    options.typeDescription = m_controller ? m_controller->displayNameForType(m_fileType) : QString();
    if (!extension.isEmpty())
        options.allowedExtensions = {extension};
    const QFileInfo current(m_fileURL.toLocalFile());
    // Save As starts in the current file's folder with its base name; an untitled save starts in
    // the usual folder with the display name.
    options.directory = m_fileURL.isEmpty() ? FileChooser::usualFolder() : current.absolutePath();
    options.suggestedName = m_fileURL.isEmpty() ? displayName() : current.completeBaseName();
    if (!extension.isEmpty())
        options.suggestedName += QLatin1Char('.') + extension;
    QPointer<Document> guard(this);
    FileChooser::chooseToSave(windowForSheet(), options, [guard, extension, completion](QString path) {
        if (!guard)
            return;
        // An empty path means the chooser was cancelled and is reported as false. A chosen name
        // lacking the extension gets it added, e.g. "report" becomes "report.abc" for extension
        // abc.
        if (path.isEmpty()) {
            if (completion)
                completion(false);
            return;
        }
        if (!extension.isEmpty() && QFileInfo(path).suffix() != extension)
            path += QLatin1Char('.') + extension;
        // saveAs true selects the "saved as" wording if the write fails.
        guard->saveToURL(QUrl::fromLocalFile(path), true, completion);
    });
}

void Document::saveToURL(const QUrl& url, bool saveAs, std::function<void(bool)> completion)
{
    if (fileChangedSinceReadOrWritten(url.toLocalFile()))
        askBeforeReplacingChangedFile(url, saveAs, std::move(completion));
    else
        writeSavedFile(url, saveAs, std::move(completion));
}

bool Document::fileChangedSinceReadOrWritten(const QString& path) const
{
    // A file that has gone is written again, as is one this document never read or wrote.
    if (!m_knownFileState || path != m_knownFilePath)
        return false;
    const std::optional<FileIdentity> now = FileIdentity::ofFile(path);
    // A file that cannot be examined now counts as unchanged, like a missing one.
    return now && *now != *m_knownFileState;
}

void Document::askBeforeReplacingChangedFile(const QUrl& url, bool saveAs, std::function<void(bool)> completion)
{
    const Alert alert(tr("The file has been changed by another application since you opened or saved it."),
                      tr("Saving anyway replaces the file with this document, and the changes made to it elsewhere "
                         "are lost. To keep both, cancel and save this document under another name with Save As."),
                      {tr("Save Anyway"), tr("Cancel")});
    QPointer<Document> guard(this);
    alert.beginSheetModalForWindow(windowForSheet(), [guard, url, saveAs, completion](int response) {
        if (!guard)
            return;
        // Only the first button, Save Anyway, writes; any other response reports false.
        if (response == Alert::FirstButtonReturn)
            guard->writeSavedFile(url, saveAs, completion);
        else if (completion)
            completion(false);
    });
}

void Document::writeSavedFile(const QUrl& url, bool saveAs, std::function<void(bool)> completion)
{
    QString why;
    // A document may not write over the file held by another open document of the same controller.
    Document* holder = m_controller ? m_controller->documentForURL(url) : nullptr;
    bool written = false;
    bool replaced = false;
    if (holder && holder != this)
        why = tr("Another open document uses this file; close it first.");
    else
        written = writeToURL(url, m_fileType, &why, &replaced);
    // A file replaced by a save that then failed is still this document's own
    // writing: the next save must not take it for another application's.
    if (!written && replaced && url.toLocalFile() == m_knownFilePath)
        m_knownFileState = FileIdentity::ofFile(m_knownFilePath);
    if (!written) {
        const QString message = saveAs
            ? tr("The document “%1” could not be saved as “%2”.").arg(displayName(), QFileInfo(url.toLocalFile()).fileName())
            : tr("The document “%1” could not be saved.").arg(displayName());
        presentError(message, why.isEmpty() ? tr("The file could not be written.") : why, [completion] {
            if (completion)
                completion(false);
        });
        return;
    }
    // Every save writes a new file in place of the old one: this is the one to know now.
    m_knownFilePath = url.toLocalFile();
    m_knownFileState = FileIdentity::ofFile(m_knownFilePath);
    // setFileURL retitles the document after a Save As. Clearing the count marks the document
    // unedited before the completion runs, so close waiters see it as saved.
    setFileURL(url);
    updateChangeCount(ChangeCleared);
    if (completion)
        completion(true);
}

void Document::revertDocumentToSaved()
{
    if (m_fileURL.isEmpty())
        return;
    const Alert alert(tr("Do you want to revert to the most recently saved version of the document “%1”?").arg(displayName()),
                      tr("Your current changes will be lost."), {tr("Revert"), tr("Cancel")});
    QPointer<Document> guard(this);
    alert.beginSheetModalForWindow(windowForSheet(), [guard](int response) {
        // Cancel or a destroyed document does nothing. A failed revert returns before the undo
        // stack and change count are touched, and reports why.
        if (!guard || response != Alert::FirstButtonReturn)
            return;
        QString why;
        if (!guard->revertToContentsOfURL(guard->m_fileURL, guard->m_fileType, &why))
            guard->presentError(tr("The document “%1” could not be reverted.").arg(guard->displayName()), why);
    });
}

// Calls completion with true at once for an unedited document. Otherwise every waiter gets the
// same answer: true after a successful save or Don't Save, and false for Cancel or a failed save.
void Document::canCloseDocument(std::function<void(bool)> completion)
{
    if (!isDocumentEdited()) {
        if (completion)
            completion(true);
        return;
    }
    // A second request while the question is up waits for the same answer.
    m_closeQuestionWaiters.push_back(std::move(completion));
    if (m_closeQuestionWaiters.size() > 1)
        return;
    const Alert alert(tr("Do you want to save the changes made to the document “%1”?").arg(displayName()),
                      tr("Your changes will be lost if you don't save them."),
                      {tr("Save"), tr("Don't Save"), tr("Cancel")});
    QPointer<Document> guard(this);
    alert.beginSheetModalForWindow(windowForSheet(), [guard](int response) {
        if (!guard)
            return;
        auto answer = [guard](bool shouldClose) {
            if (!guard)
                return;
            // The waiters are moved out and the list is cleared before any is called, so a waiter
            // that asks again starts a new question instead of joining this one.
            auto waiters = std::move(guard->m_closeQuestionWaiters);
            guard->m_closeQuestionWaiters.clear();
            for (const auto& waiter : waiters)
                if (waiter)
                    waiter(shouldClose);
        };
        if (response == Alert::FirstButtonReturn)
            guard->saveDocumentWithCompletion(answer);
        else
            answer(response == Alert::SecondButtonReturn);
    });
}

void Document::performClose()
{
    QPointer<Document> guard(this);
    canCloseDocument([guard](bool shouldClose) {
        if (shouldClose && guard)
            guard->close();
    });
}

void Document::close()
{
    // m_closed makes a second call do nothing. Open sheets are ended before the window closes, so
    // none is left on a window about to be deleted.
    if (m_closed)
        return;
    m_closed = true;
    emit closing(this);
    if (m_window) {
        Sheet::endAll(m_window);
        m_window->close();
        m_window->deleteLater();
    }
    // A document of a controller goes with its window; any other stays with its owner.
    if (DocumentController* controller = m_controller) {
        controller->removeDocument(this);
        // deleteLater lets the document outlive the call chain that is closing it.
        deleteLater();
    }
}

void Document::makeWindowControllers()
{
    // One window per document, and none for a closed document.
    if (m_window || m_closed)
        return;
    m_window = makeWindow();
    // windowControllerDidLoadNib runs once, right after the window is made.
    if (m_window)
        windowControllerDidLoadNib(m_window);
}

DocumentWindow* Document::makeWindow()
{
    return new DocumentWindow(this);
}

void Document::showWindows()
{
    makeWindowControllers();
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

QWidget* Document::windowForSheet() const
{
    return m_window;
}

bool Document::validateMenuItem(QAction* item)
{
    return validateUserInterfaceItem(item);
}

bool Document::validateUserInterfaceItem(QAction* item)
{
    // Actions are told apart by object name; any name not listed is enabled.
    const QString action = item->objectName();
    if (action == QLatin1String("revertDocumentToSaved"))
        return !m_fileURL.isEmpty() && isDocumentEdited();
    if (action == QLatin1String("printDocument"))
        return printableView() != nullptr;
    if (action == QLatin1String("undo"))
        return m_undoStack->canUndo();
    if (action == QLatin1String("redo"))
        return m_undoStack->canRedo();
    return true;
}

QPrinter* Document::printInfo()
{
    // The printer is made on first use and kept, so page setup and printing share the same
    // settings.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return m_printer.get();
}

void Document::runPageLayout()
{
    Sheet::Options options;
    options.deleteWhenEnded = true;
    // The dialog deletes itself when the sheet ends.
    Sheet::begin(new QPageSetupDialog(printInfo(), m_window), m_window, {}, std::move(options));
}

void Document::printDocument()
{
    if (!printableView())
        return;
    QPointer<Document> guard(this);
    Sheet::Options options;
    options.deleteWhenEnded = true;
    Sheet::begin(new QPrintDialog(printInfo(), m_window), m_window, [guard](int code) {
        if (!guard || code != QDialog::Accepted)
            return;
        if (!guard->printView(guard->printInfo()))
            guard->presentError(tr("The document “%1” could not be printed.").arg(guard->displayName()),
                                tr("The printer could not be used."));
    }, std::move(options));
}

bool Document::printView(QPrinter* printer)
{
    QWidget* view = printableView();
    if (!view)
        return false;
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    // The view is scaled down to the page's width and, at most, its height.
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    const QSize size = view->size();
    // The printer/screen dpi ratio keeps the view at its screen size when it fits. For a 600 dpi
    // printer and a 96 dpi view, the ratio is 6.25. A 600-pixel-wide view on a 4800-pixel page
    // allows 8, and an 800-pixel-tall view on a 6000-pixel page allows 7.5, so the scale is 6.25.
    const double scale = std::min({1.0 * printer->resolution() / view->logicalDpiX(), page.width() / size.width(),
                                   page.height() / size.height()});
    painter.scale(scale, scale);
    view->render(&painter);
    return painter.end();
}

void Document::presentError(const QString& message, const QString& informative, std::function<void()> done)
{
    // The done callback runs once OK is pressed, whatever response the alert gives.
    Alert(message, informative, {tr("OK")}).beginSheetModalForWindow(windowForSheet(), [done](int) {
        if (done)
            done();
    });
}
