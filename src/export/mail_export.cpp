/*
 * Builds what mailing an animation needs: a base name from the document's file, a free .gif path
 * in a folder for that name, and the mail program's arguments, which put that file's name in the
 * subject and attach it.
 */
#include "mail_export.h"

#include <QDir>
#include <QFileInfo>

namespace loomstep {

QString AttachmentBaseName(const QString& FileName)
{
    if (FileName.isEmpty())
        return QStringLiteral("animation");
    QString Name = QFileInfo(FileName).fileName();
    if (Name.size() > 4 && Name.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
        Name.chop(4);
    return Name;
}

QString UniqueAttachmentPath(const QString& Folder, const QString& Base)
{
    const QDir Dir(Folder);
    QString Path = Dir.filePath(Base + QStringLiteral(".gif"));
    // With anim.gif and anim(1).gif present, I = 1 is taken and I = 2 is free, so the result is
    // anim(2).gif.
    for (int I = 1; QFileInfo::exists(Path); ++I)
        Path = Dir.filePath(QStringLiteral("%1(%2).gif").arg(Base).arg(I));
    return Path;
}

QStringList MailArguments(const QString& Path)
{
    return {QStringLiteral("--subject"), QLatin1String(mail_msg::SubjectPrefix) + QFileInfo(Path).fileName(),
            QStringLiteral("--attach"), Path};
}

}  // namespace loomstep
