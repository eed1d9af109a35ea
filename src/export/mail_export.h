#pragma once

#include <QString>
#include <QStringList>

namespace loomstep {

namespace mail_msg {
inline constexpr const char* SendError = "Error sending mail (%s).";
// The mail program's result codes that mean "nothing could send it": the program is missing
// (-1) or it found no mail client to hand the message to (3, the opener's "no tool found").
inline constexpr int NoMailProgramCode = -1;
inline constexpr int NoMailClientCode = 3;
inline constexpr const char* NoMailProgram =
    "No e-mail program is set up on this computer, so the animation could not be attached to a new "
    "message (error %s).\n\nInstall an e-mail program and make it the default one in your desktop's "
    "settings, or attach this file to a message yourself:\n%1";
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
