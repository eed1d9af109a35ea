/*
 * Builds the template gallery dialog: a list of category files beside a scrollable surface on
 * which a TMenuEditor shows the chosen category's templates as live buttons. The set draws into
 * the form's FArea bitmap. Its OnDraw callback resizes and repaints TGallerySurface, which paints
 * FArea and passes its mouse events back through the GalleryMouse* methods. Picking a row reloads
 * the set. A resize of the viewport re-fits FArea and lays the set out again. After the dialog
 * closes, TakeSelection detaches the whole set so the caller owns it, and SelectButtonImage maps
 * the outcome to one of three choices.
 */
#include "button_templates_form.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

#include "button_templates.h"
#include "data_folder.h"

namespace loomstep {

// The gallery's drawing surface at scale 1; mouse positions are surface coordinates.
class TGallerySurface : public QWidget {
public:
    // Both pointers are kept raw. The form owns Area, so the form must outlive every event the
    // surface delivers.
    TGallerySurface(TfmBtnTemplates* Form, const TBitmap32* Area) : QWidget(nullptr), FForm(Form), FArea(Area)
    {
        // Mouse tracking makes move events arrive with no button held, so the set hears about the
        // pointer even without a press.
        setMouseTracking(true);
        setToolTip(QObject::tr("Double click or select a template to use it for your button"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(this);
        P.fillRect(rect(), Qt::white);
        // An empty area paints only the white fill.
        if (!FArea->Empty())
            P.drawImage(0, 0, FArea->ToQImage());
    }
    void mousePressEvent(QMouseEvent* E) override
    {
        // Only left and right presses select. Releases reach GalleryMouseUp for every button.
        if (E->button() == Qt::LeftButton || E->button() == Qt::RightButton)
            FForm->GalleryMouseDown(E->position().toPoint().x(), E->position().toPoint().y());
    }
    void mouseMoveEvent(QMouseEvent* E) override
    {
        FForm->GalleryMouseMove(E->position().toPoint().x(), E->position().toPoint().y());
    }
    void mouseReleaseEvent(QMouseEvent* E) override
    {
        FForm->GalleryMouseUp(E->position().toPoint().x(), E->position().toPoint().y());
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { FForm->GalleryDoubleClick(); }
    // GalleryMouseLeave reports the position (-1, -1), which lies outside the surface.
    void leaveEvent(QEvent*) override { FForm->GalleryMouseLeave(); }

private:
    TfmBtnTemplates* FForm;
    const TBitmap32* FArea;
};

// An empty Folder falls back to the data folder's "buttons". BS is created here, before the list
// is filled, because the setCurrentRow at the end already calls LoadCategory.
TfmBtnTemplates::TfmBtnTemplates(QWidget* Parent, std::filesystem::path Folder)
    : QDialog(Parent), BS(std::make_unique<TMenuEditor>()),
      FFolder(Folder.empty() ? ProgramDataFolder() / "buttons" : std::move(Folder))
{
    setWindowTitle(tr("Button Templates"));
    lvButtonCategories = new QListWidget(this);
    // Wider list and larger icons on screens above 96 dots per inch.
    const int Dpi = std::max(logicalDpiX(), 96);
    // The dots per inch are floored at 96, so the list is never narrower than 112 px. At 144 dpi
    // it is 112 * 144 / 96 = 168 px.
    lvButtonCategories->setFixedWidth(int(std::lround(112.0 * Dpi / 96)));
    lvButtonCategories->setIconSize(Dpi > 96 ? QSize(24, 24) : QSize(16, 16));
    ButtonSelImageView = new QScrollArea(this);
    ButtonSelImageView->setBackgroundRole(QPalette::Base);
    FSurface = new TGallerySurface(this, &FArea);
    ButtonSelImageView->setWidget(FSurface);
    // The surface keeps the size OnDraw gives it, so scroll bars appear when the laid-out set is
    // larger than the viewport.
    ButtonSelImageView->setWidgetResizable(false);
    ButtonSelImageView->setMinimumSize(300, 200);
    // Resizes of the viewport reach eventFilter.
    ButtonSelImageView->viewport()->installEventFilter(this);

    auto* Buttons = new QDialogButtonBox(this);
    FOk = Buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    FOk->setDefault(true);
    Buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    auto* FromFile = new QPushButton(tr("Open from &File..."), this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This path closes through reject, so SelectButtonImage must check FromFileChosen before it
    // looks at exec's result.
    connect(FromFile, &QPushButton::clicked, this, [this] {
        FFromFile = true;
        reject();
    });

    auto* Top = new QHBoxLayout;
    Top->addWidget(lvButtonCategories);
    Top->addWidget(ButtonSelImageView, 1);
    auto* Bottom = new QHBoxLayout;
    Bottom->addWidget(FromFile);
    Bottom->addStretch(1);
    Bottom->addWidget(Buttons);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Top, 1);
    Main->addLayout(Bottom);
    resize(600, 380);

    // The set draws into FArea. OnDraw sizes the surface to FArea, so the scroll range follows the
    // set's layout.
    BS->AreaB = &FArea;
    BS->ButtonSeparateWidth = BS->ButtonSeparateHeight = 10;
    BS->WrapButtons = true;
    BS->SingleButtonSelection = true;
    BS->OnDraw = [this] {
        FSurface->resize(FArea.Width(), FArea.Height());
        FSurface->update();
    };

    const QIcon Icon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const auto& File : ButtonCategoryFiles(FFolder)) {
        auto* Item = new QListWidgetItem(Icon, QString::fromStdString(File.stem().string()), lvButtonCategories);
        // The full path is kept in UserRole; the list shows only the stem.
        Item->setData(Qt::UserRole, QString::fromStdString(File.string()));
    }
    // The connection is made before setCurrentRow, so the first category loads at once. With no
    // files, no row is current and the gallery stays empty.
    connect(lvButtonCategories, &QListWidget::currentRowChanged, this, &TfmBtnTemplates::LoadCategory);
    if (lvButtonCategories->count() > 0)
        lvButtonCategories->setCurrentRow(0);
}

TfmBtnTemplates::~TfmBtnTemplates() = default;

QWidget* TfmBtnTemplates::Gallery() const { return FSurface; }

void TfmBtnTemplates::FitSurface()
{
    const QSize Visible = ButtonSelImageView->viewport()->size();
    // The area is at least 1 x 1, so a viewport of zero size still gives a non-empty bitmap.
    FArea.SetSize(std::max(Visible.width(), 1), std::max(Visible.height(), 1));
}

void TfmBtnTemplates::LoadCategory(int Row)
{
    // BS is null once TakeSelection has moved it out.
    if (!BS)
        return;
    const auto* Item = lvButtonCategories->item(Row);
    FitSurface();
    // A row of -1 gives no item, and the set is then cleared and drawn empty.
    if (Item)
        LoadButtonCategory(*BS, ReadButtonCategoryFile(Item->data(Qt::UserRole).toString().toStdString()));
    else
        BS->Clear(), BS->DrawButtons();
    // Each newly loaded category starts scrolled to its top-left corner.
    ButtonSelImageView->horizontalScrollBar()->setValue(0);
    ButtonSelImageView->verticalScrollBar()->setValue(0);
}

bool TfmBtnTemplates::eventFilter(QObject* Watched, QEvent* Event)
{
    // Only resizes of the viewport count; other watched objects and events pass through untouched.
    if (BS && Watched == ButtonSelImageView->viewport() && Event->type() == QEvent::Resize) {
        FitSurface();
        BS->RearrangeButtons();
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfmBtnTemplates::GalleryMouseDown(int X, int Y)
{
    // The position is set first, as for a move, and then the press is reported at the same point.
    BS->SetMousePos(X, Y);
    BS->ClickMouse(X, Y, true);
}

void TfmBtnTemplates::GalleryMouseMove(int X, int Y) { BS->SetMousePos(X, Y); }

void TfmBtnTemplates::GalleryMouseUp(int X, int Y) { BS->ClickMouse(X, Y, false); }

void TfmBtnTemplates::GalleryMouseLeave() { BS->SetMousePos(-1, -1); }

void TfmBtnTemplates::GalleryDoubleClick()
{
    // A double click closes the dialog only when a template is selected.
    if (BS && !BS->SelectedBtns.empty())
        accept();
}

std::unique_ptr<TMenuEditor> TfmBtnTemplates::TakeSelection()
{
    if (!BS || BS->SelectedBtns.empty())
        return nullptr;
    // OnDraw captures this form and AreaB points at its FArea, and the form dies when
    // SelectButtonImage returns. Both are cleared before the set leaves, and BS is left null.
    BS->OnDraw = nullptr;
    BS->AreaB = nullptr;
    return std::move(BS);
}

TTemplateChoice SelectButtonImage(QWidget* Parent, std::unique_ptr<TMenuEditor>& ButtonSelection,
                                  const std::filesystem::path& Folder)
{
    TfmBtnTemplates Form(Parent, Folder);
    const bool Ok = Form.exec() == QDialog::Accepted;
    // This is checked before Ok because the file button closes through reject. OK with no
    // selection counts as Cancelled, and ButtonSelection is written only for Template.
    if (Form.FromFileChosen())
        return TTemplateChoice::FromFile;
    if (!Ok)
        return TTemplateChoice::Cancelled;
    auto Set = Form.TakeSelection();
    if (!Set)
        return TTemplateChoice::Cancelled;
    ButtonSelection = std::move(Set);
    return TTemplateChoice::Template;
}

}  // namespace loomstep
