#pragma once
// "Button Templates": the category list and a gallery of live template buttons; the chosen
// category's whole set is handed to the caller.

#include <QDialog>

#include <filesystem>
#include <memory>

#include "menu_editor.h"

class QListWidget;
class QPushButton;
class QScrollArea;

namespace loomstep {

class TGallerySurface;

class TfmBtnTemplates : public QDialog {
public:
    // Folder holds the category files (the program's data folder's "buttons" unless given).
    explicit TfmBtnTemplates(QWidget* Parent = nullptr, std::filesystem::path Folder = {});
    ~TfmBtnTemplates() override;

    QListWidget* Categories() const { return lvButtonCategories; }
    QWidget* Gallery() const;
    TMenuEditor* Set() const { return BS.get(); }
    // Gallery events in surface coordinates (the mouse handlers of the gallery call them).
    void GalleryMouseDown(int X, int Y);
    void GalleryMouseMove(int X, int Y);
    void GalleryMouseUp(int X, int Y);
    void GalleryMouseLeave();
    void GalleryDoubleClick();
    // "Open from &File..." closed the dialog.
    bool FromFileChosen() const { return FFromFile; }
    // Takes the whole set; nothing when no template is selected.
    std::unique_ptr<TMenuEditor> TakeSelection();

    void LoadCategory(int Row);

protected:
    // The gallery view's visible area changed size: the set is laid out again.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FitSurface();

    std::unique_ptr<TMenuEditor> BS;
    TBitmap32 FArea;
    std::filesystem::path FFolder;
    QListWidget* lvButtonCategories = nullptr;
    QScrollArea* ButtonSelImageView = nullptr;
    TGallerySurface* FSurface = nullptr;
    QPushButton* FOk = nullptr;
    bool FFromFile = false;
};

enum class TTemplateChoice { Cancelled, Template, FromFile };

// Shows the gallery modally. With OK and a selected template, ButtonSelection receives the set
// (its first selected button is the template), without a drawing surface or notification.
TTemplateChoice SelectButtonImage(QWidget* Parent, std::unique_ptr<TMenuEditor>& ButtonSelection,
                                  const std::filesystem::path& Folder = {});

}  // namespace loomstep
