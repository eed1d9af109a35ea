/*
 * Loads a picture file into a 32-bit bitmap. Files ending in .ico or .cur, in any letter case,
 * first go to the icon picker: shown as a dialog when Interactive, otherwise asked for its
 * selection unseen. If the picker cannot load the file or yields no image, the two-argument loader
 * reads it.
 */
#include "picture_import.h"

#include <algorithm>
#include <string>

#include "icon_picker.h"
#include "picture_loader.h"

namespace loomstep {

bool IsIconFileName(const std::filesystem::path& FileName)
{
    std::string Ext = FileName.extension().string();
    std::transform(Ext.begin(), Ext.end(), Ext.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    return Ext == ".ico" || Ext == ".cur";
}

bool LoadPictureToBitmap32(const std::filesystem::path& FileName, TBitmap32& Target, bool Interactive, QWidget* Parent)
{
    if (IsIconFileName(FileName)) {
        TfmIconPicker Picker(Parent);
        if (Picker.LoadIconImage(FileName)) {
            if (Interactive) {
                // A cancelled dialog returns false before any loader runs, so Target stays as it
                // was.
                if (!Picker.Execute()) return false;
            } else {
                Picker.ReturnSelectedIcon();
            }
            if (!Picker.SelectedImg.Empty()) {
                Target = Picker.SelectedImg;
                return true;
            }
        }
    }
    return LoadPictureToBitmap32(FileName, Target);
}

}  // namespace loomstep
