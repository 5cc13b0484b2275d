/*
 * Shows a file dialog for opening or saving, or answers such requests from a queued script in
 * tests. makeDialog builds a QFileDialog from FileChooserOptions. run hands it to Sheet::begin,
 * which deletes the dialog when it ends. The sheet's completion gives the accessory back to its
 * earlier parent and then passes on the selected files. While a save dialog is up, signals from
 * SaveChooserType re-apply its filters.
 */
#include "platform/FileChooser.h"

#include "platform/MainQueue.h"
#include "platform/Sheet.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QStandardPaths>

QString FileChooser::usualFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location is used only when it is non-empty and is an existing folder;
    // otherwise home is used.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void SaveChooserType::setAllowedType(const QStringList& extensions, const QString& description)
{
    m_extensions = extensions;
    m_description = description;
    emit allowedTypeChanged();
}

namespace {
// Yields at most two filters: {"txt","md"} with no description gives "Files (*.txt *.md)", then
// "All Files (*)" if other types are allowed. No extensions and no other types give none.
QStringList nameFilters(const QStringList& extensions, const QString& typeDescription, bool allowsOtherFileTypes)
{
    QStringList filters;
    if (!extensions.isEmpty()) {
        QStringList patterns;
        for (const QString& extension : extensions)
            patterns.append(QStringLiteral("*.") + extension);
        const QString description = typeDescription.isEmpty() ? QFileDialog::tr("Files") : typeDescription;
        filters.append(description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    if (allowsOtherFileTypes)
        filters.append(QFileDialog::tr("All Files (*)"));
    return filters;
}

void applyType(QFileDialog* dialog, const QStringList& extensions, const QString& typeDescription,
               bool allowsOtherFileTypes, bool save)
{
    const QStringList filters = nameFilters(extensions, typeDescription, allowsOtherFileTypes);
    // Without filters the dialog keeps its defaults, and no default suffix is set.
    if (filters.isEmpty())
        return;
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.first());
    if (save)
        dialog->setDefaultSuffix(extensions.value(0));
}

QFileDialog* makeDialog(QWidget* window, const FileChooserOptions& options, bool save)
{
    auto* dialog = new QFileDialog(window, options.title);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save)
        dialog->setFileMode(QFileDialog::AnyFile);
    else
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    applyType(dialog, options.allowedExtensions, options.typeDescription, options.allowsOtherFileTypes, save);
    // The dialog is the connection's context, so the connection ends when the dialog is deleted.
    if (SaveChooserType* type = save ? options.saveType.data() : nullptr) {
        const bool others = options.allowsOtherFileTypes;
        QObject::connect(type, &SaveChooserType::allowedTypeChanged, dialog, [dialog, type, others] {
            applyType(dialog, type->allowedExtensions(), type->typeDescription(), others, true);
        });
    }
    dialog->setDirectory(options.directory.isEmpty() ? FileChooser::usualFolder() : options.directory);
    if (save && !options.suggestedName.isEmpty())
        dialog->selectFile(options.suggestedName);
    if (!options.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, options.prompt);
    if (QWidget* accessory = options.accessory) {
        // Only the dialog of the toolkit itself can hold further controls.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
        accessory->show();
    }
    return dialog;
}

void run(QWidget* window, const FileChooserOptions& options, bool save, std::function<void(const QStringList&)> done)
{
    QPointer<QWidget> accessory = options.accessory;
    // The parent is read before makeDialog reparents the accessory, so the completion can hand it
    // back.
    QPointer<QWidget> accessoryParent = accessory ? accessory->parentWidget() : nullptr;
    QFileDialog* dialog = makeDialog(window, options, save);
    // Becomes null if the dialog is deleted before the completion runs, which then yields an empty
    // list.
    QPointer<QFileDialog> chooser(dialog);
    Sheet::Options sheetOptions;
    sheetOptions.deleteWhenEnded = true;
    Sheet::begin(dialog, window, [=](int code) {
        // The accessory goes back to its owner before the dialog is deleted.
        if (accessory) {
            accessory->hide();
            accessory->setParent(accessoryParent);
        }
        // A cancel and a vanished dialog both yield an empty list.
        done(code == QDialog::Accepted && chooser ? chooser->selectedFiles() : QStringList{});
    }, std::move(sheetOptions));
}

class DialogFileChooser : public FileChooser {
public:
    void chooseFilesToOpen(QWidget* window, const FileChooserOptions& options, OpenCompletion completion) override
    {
        run(window, options, false, std::move(completion));
    }
    void chooseFileToSave(QWidget* window, const FileChooserOptions& options, SaveCompletion completion) override
    {
        run(window, options, true, [completion = std::move(completion)](const QStringList& paths) {
            // A cancel (an empty list) becomes a null QString; otherwise the first path is used.
            completion(paths.isEmpty() ? QString() : paths.first());
        });
    }
};
} // namespace

FileChooser& FileChooser::production()
{
    static DialogFileChooser chooser;
    return chooser;
}

ScriptedFileChooser& ScriptedFileChooser::answerWith(const QStringList& paths)
{
    m_script.push_back(paths);
    return *this;
}

QStringList ScriptedFileChooser::nextAnswer()
{
    // Requests beyond the script get an empty list, which reads as a cancel.
    if (m_script.empty())
        return {};
    QStringList answer = m_script.front();
    m_script.pop_front();
    return answer;
}

void ScriptedFileChooser::chooseFilesToOpen(QWidget* window, const FileChooserOptions& options, OpenCompletion completion)
{
    requests.append({false, window, options, {}});
    // The answer is taken now, not when the posted call runs, so answers pair with requests in
    // call order.
    MainQueue::post([completion = std::move(completion), paths = nextAnswer()] { completion(paths); });
}

void ScriptedFileChooser::chooseFileToSave(QWidget* window, const FileChooserOptions& options, SaveCompletion completion)
{
    requests.append({true, window, options, {}});
    QPointer<QObject> listener;
    if (SaveChooserType* type = options.saveType) {
        listener = new QObject(m_listeners.get());
        // Each type change is recorded on the request made by this call, found by its index.
        const qsizetype index = requests.size() - 1;
        QObject::connect(type, &SaveChooserType::allowedTypeChanged, listener, [this, index, type] {
            requests[index].allowedTypeChanges.append(type->allowedExtensions());
        });
    }
    const QStringList answer = nextAnswer();
    MainQueue::post([completion = std::move(completion), path = answer.value(0), listener] {
        // Deleting the listener first stops recording once the request is answered. If m_listeners
        // has already deleted it, the pointer is null.
        delete listener.data();
        completion(path);
    });
}
