// Text export: the exporter of the installed hook, over the document's own records.
#include "document/MyDocument.h"

#include "platform/FileChooser.h"

#include <QFileInfo>

namespace {
// Beside the document, as Save As starts; an untitled document in the user's
// documents folder (or home), never the folder the program was started from.
QString exportFolder(const QUrl& documentUrl)
{
    return documentUrl.isLocalFile() ? QFileInfo(documentUrl.toLocalFile()).absolutePath() : FileChooser::usualFolder();
}
} // namespace

void MyDocument::exportToText()
{
    const DocumentExchange& exchange = documentExchange();
    if (!exchange.makeExportManager)
        return;
    m_myExportManager = exchange.makeExportManager(m_myArray, m_arrayForExport, myWindow());
    if (!m_myExportManager)
        return;
    QString name = displayName();
    if (name.endsWith(QLatin1String(".calvorin")))
        name.chop(int(sizeof(".calvorin")) - 1);
    m_myExportManager->setSuggestedFileName(tr("%1 Export").arg(name));
    m_myExportManager->setSuggestedDirectory(exportFolder(fileURL()));
    m_myExportManager->run(this);
}
