#pragma once

#include <QDialog>
#include <QStringList>

#include <vector>

#include "bitmap32.h"

class QLabel;
class QListWidget;
class QToolButton;

namespace loomstep {

// Browses the clipart pictures by category and returns the chosen file.
class TfmClipartBrowser : public QDialog {
public:
    // Home is the folder of category folders (it may be missing).
    explicit TfmClipartBrowser(const QString& Home, QWidget* Parent = nullptr);
    ~TfmClipartBrowser() override;
    bool Execute();

    // Kept while the program runs: the last size and category, the folder of the last file
    // opened from disk and the folders added that way.
    struct TState {
        int IconSize = 0;
        QString Category;
        QString OpenFolder;
        QStringList ExtraFolders;
    };
    static TState& State();

    void SelectCategory(int Row);
    void SetIconSize(int Size);
    // Takes a file chosen from disk as the result, adding its folder as a category.
    void TakeFile(const QString& Path);

    QString HomeDir;
    QStringList VisibleDirs;
    QStringList VisibleFiles;
    std::vector<TBitmap32> Images;
    int IconSize = 32;
    QString SelectedFile;
    QListWidget* lvCSSCategories = nullptr;
    QListWidget* DrawGrid = nullptr;
    QToolButton* btnSmall = nullptr;
    QToolButton* btnMedium = nullptr;
    QToolButton* btnLarge = nullptr;
    QToolButton* btnOpen = nullptr;
    QLabel* lbClipAuthor = nullptr;
    QLabel* lbClipWebsite = nullptr;
    QLabel* lbClipLicense = nullptr;

private:
    void BuildThumbnails();
    void ShowThumbnails();
    void CmdOpenFile();
    QString FCategory;
    QObject* FCells = nullptr;  // the grid's cell painter
};

}  // namespace loomstep
