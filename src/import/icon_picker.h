#pragma once

#include <QDialog>

#include <filesystem>
#include <vector>

#include "bitmap32.h"
#include "icon_file.h"

class QListWidget;

namespace loomstep {

// Lets the user choose one image of a multi-image icon file.
class TfmIconPicker : public QDialog {
public:
    explicit TfmIconPicker(QWidget* Parent = nullptr);
    // Reads the file's images into the list in display order and selects the default one; false
    // when the file holds no readable image.
    bool LoadIconImage(const std::filesystem::path& FileName);
    // Selects the image that best fits a Size x Size square.
    void SelectBestSizeFit(int Size);
    // The selected image on a transparent surface of its own size becomes SelectedImg.
    void ReturnSelectedIcon();
    // Shows the dialog; false on Cancel.
    bool Execute();

    const std::vector<TIconImage>& Images() const { return FImages; }
    const std::vector<int>& IconOrder() const { return FOrder; }
    int DrawGridSelRow() const;
    QListWidget* DrawGrid = nullptr;
    TBitmap32 SelectedImg;

private:
    std::vector<TIconImage> FImages;
    std::vector<int> FOrder;
};

}  // namespace loomstep
