#pragma once

#include <QString>
#include <QStringList>

namespace loomstep {

namespace mail_msg {
inline constexpr const char* SendError = "Error sending mail (%s).";
inline constexpr const char* SubjectPrefix = "Animated GIF - ";
inline constexpr const char* Program = "xdg-email";
}  // namespace mail_msg

// The attachment's name without ".gif": the document's file name without folder, its last four
// characters cut when they are ".gif" in any case and the name is longer than that;
// "animation" for a document without a name.
QString AttachmentBaseName(const QString& FileName);

// Folder/Base.gif, or Folder/Base(i).gif with the first i = 1, 2, ... that is free.
QString UniqueAttachmentPath(const QString& Folder, const QString& Base);

// The mail program's arguments: a new message with Path attached.
QStringList MailArguments(const QString& Path);

}  // namespace loomstep
