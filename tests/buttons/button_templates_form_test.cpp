// The "Button Templates" dialog driven through its widgets.

#include "button_templates_form.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "temp_dir.h"

namespace loomstep {
namespace {

// The category folder shipped with the build. These tests rely on it holding at least four
// categories, the first with at least three templates.
const std::filesystem::path Shipped = std::filesystem::path(LOOMSTEP_BUILD_DATA_DIR) / "buttons";

TEST(ButtonTemplatesForm, CategoriesByNameAndTheFirstTemplateSelected)
{
    TfmBtnTemplates Form(nullptr, Shipped);
    Form.show();
    ASSERT_GE(Form.Categories()->count(), 4);
    // Category names must be in strictly ascending order, not just grouped.
    for (int I = 1; I < Form.Categories()->count(); ++I)
        EXPECT_LT(Form.Categories()->item(I - 1)->text(), Form.Categories()->item(I)->text());
    EXPECT_EQ(Form.Categories()->currentRow(), 0);
    ASSERT_GE(Form.Set()->ButtonCount(), 3);
    // Opening selects exactly the first template, and its gallery button is 130x38.
    EXPECT_EQ(Form.Set()->SelectedBtns, std::vector<int>{0});
    EXPECT_EQ(Form.Set()->Buttons[0].Width, 130);
    EXPECT_EQ(Form.Set()->Buttons[0].Height, 38);
}

TEST(ButtonTemplatesForm, HoverPressSelectAndDoubleClick)
{
    TfmBtnTemplates Form(nullptr, Shipped);
    Form.show();
    QWidget* Gallery = Form.Gallery();
    const auto& B1 = Form.Set()->Buttons[1];
    // The centre of button 1, taken from its X..X2 and Y..Y2 bounds, so the pointer lands inside
    // it whatever the layout.
    const QPoint Centre((B1.X + B1.X2) / 2, (B1.Y + B1.Y2) / 2);
    QTest::mouseMove(Gallery, Centre);
    EXPECT_EQ(Form.Set()->HoveredBtn, 1);
    QTest::mousePress(Gallery, Qt::LeftButton, {}, Centre);
    EXPECT_EQ(Form.Set()->Buttons[1].State, TButtonState::bsDown);
    EXPECT_EQ(Form.Set()->SelectedBtns, std::vector<int>{1});
    QTest::mouseRelease(Gallery, Qt::LeftButton, {}, Centre);
    // After release the pointer is still over the button, so it drops back to the hover state
    // rather than normal.
    EXPECT_EQ(Form.Set()->Buttons[1].State, TButtonState::bsOver);
    // A double click on empty space closes with the selected template.
    QTest::mouseDClick(Gallery, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    // TakeSelection moves the set out of the form, so Set() becomes null. The returned set has
    // AreaB and OnDraw cleared, so it no longer draws into the dialog.
    auto Set = Form.TakeSelection();
    ASSERT_TRUE(Set);
    EXPECT_EQ(Set->SelectedBtns, std::vector<int>{1});
    EXPECT_EQ(Set->AreaB, nullptr);
    EXPECT_FALSE(Set->OnDraw);
    EXPECT_EQ(Form.Set(), nullptr);
}

TEST(ButtonTemplatesForm, BadOrMissingCategoriesGiveAnEmptyGallery)
{
    test::TTempDir Dir;
    // An unreadable category file still gets a list entry, but its gallery has no buttons, and
    // TakeSelection then gives null.
    std::ofstream(Dir / "Broken.cbn", std::ios::binary) << "Coo3Stuff\xff\xff\xff\x7f";
    TfmBtnTemplates Form(nullptr, Dir.Path());
    Form.show();
    ASSERT_EQ(Form.Categories()->count(), 1);
    EXPECT_EQ(Form.Set()->ButtonCount(), 0);
    EXPECT_EQ(Form.TakeSelection(), nullptr);

    TfmBtnTemplates None(nullptr, Dir / "nothing-here");
    EXPECT_EQ(None.Categories()->count(), 0);
    // OK with nothing selected hands over nothing.
    std::unique_ptr<TMenuEditor> Chosen;
    // The zero-delay timer fires only once SelectButtonImage is running its modal loop. It then
    // accepts whichever dialog is visible, acting as the user's OK.
    QTimer::singleShot(0, [] {
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* D = qobject_cast<QDialog*>(W); D && D->isVisible())
                D->accept();
    });
    // Even an accepted dialog reports Cancelled when nothing could be selected, and Chosen stays
    // null.
    EXPECT_EQ(SelectButtonImage(nullptr, Chosen, Dir / "nothing-here"), TTemplateChoice::Cancelled);
    EXPECT_EQ(Chosen, nullptr);
}

TEST(ButtonTemplatesForm, ResizeLaysTheGalleryOutAgain)
{
    TfmBtnTemplates Form(nullptr, Shipped);
    Form.resize(420, 380);
    Form.show();
    QApplication::processEvents();
    // The Y of the last button at 420 wide. A wider window fits more buttons per row, so the last
    // one must move up.
    const int RowsNarrow = Form.Set()->Buttons.back().Y;
    Form.resize(900, 380);
    QApplication::processEvents();
    EXPECT_LT(Form.Set()->Buttons.back().Y, RowsNarrow);
    // The gallery takes up the added width, leaving at most 200 pixels for the rest of the dialog.
    EXPECT_GE(Form.Gallery()->width(), 900 - 200);
}

}  // namespace
}  // namespace loomstep
