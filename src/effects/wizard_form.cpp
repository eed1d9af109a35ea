/*
 * Builds the Animation Wizard dialog: a title label above a stack of four pages (picture list,
 * loop and delay, placement, finish), with Back, Next and Cancel buttons and the "use wizard"
 * checkbox below. Execute loads the program's defaults, returns to the first page and runs the
 * dialog modally. Values then reads the widgets back into a TWizardValues. ShowPage is the one
 * place that switches the page, sets its title and adjusts the buttons. UpdateButtons runs after
 * every list change so that Next, Remove, Up and Down stay consistent with the list's count and
 * current row.
 */
#include "wizard_form.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace loomstep {

namespace {

// ShowPage looks titles up by page index, so their order must match the TPage values and the order
// in which the constructor adds pages to nbPages.
const char* const PageTitles[] = {"Frame Images", "Loop and Delay", "Image Position", "Finish"};

}  // namespace

QLabel* WizardText(const QString& Text, QWidget* Parent)
{
    auto* L = new QLabel(Text, Parent);
    L->setWordWrap(true);
    return L;
}

QLabel* WizardTitleLabel(QWidget* Parent)
{
    auto* L = new QLabel(Parent);
    L->setObjectName(QStringLiteral("lbTitle"));
    QFont TitleFont = L->font();
    // The title is 1.6 times the label's default size; for example, 9 pt becomes 14.4 pt.
    TitleFont.setPointSizeF(TitleFont.pointSizeF() * 1.6);
    TitleFont.setBold(true);
    L->setFont(TitleFont);
    return L;
}

TWizardForm::TWizardForm(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Animation Wizard"));
    auto* Main = new QVBoxLayout(this);

    lbTitle = WizardTitleLabel(this);
    Main->addWidget(lbTitle);

    nbPages = new QStackedWidget(this);
    // A stretch factor of 1 gives the pages all the extra height, so the title and button row keep
    // their natural size.
    Main->addWidget(nbPages, 1);

    // The pictures.
    auto* Files = new QWidget(nbPages);
    auto* FilesLayout = new QVBoxLayout(Files);
    FilesLayout->addWidget(WizardText(QStringLiteral("Select the images you would like to include in your animation. "
                                                       "Each of them will become separate animation frame."),
                                        Files));
    auto* ListRow = new QHBoxLayout;
    lbFiles = new QListWidget(Files);
    lbFiles->setObjectName(QStringLiteral("lbFiles"));
    ListRow->addWidget(lbFiles, 1);
    auto* Side = new QVBoxLayout;
    btnAddImage = new QPushButton(QStringLiteral("&Add Image..."), Files);
    btnRemoveImage = new QPushButton(QStringLiteral("&Remove Image"), Files);
    btnImageUp = new QPushButton(Files);
    btnImageUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    btnImageUp->setToolTip(QStringLiteral("Move the image up"));
    btnImageDown = new QPushButton(Files);
    btnImageDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    btnImageDown->setToolTip(QStringLiteral("Move the image down"));
    for (QPushButton* B : {btnAddImage, btnRemoveImage, btnImageUp, btnImageDown}) Side->addWidget(B);
    Side->addStretch(1);
    ListRow->addLayout(Side);
    FilesLayout->addLayout(ListRow, 1);
    // This is the first page added, so it gets index 0 and matches wpFiles; the Loop, Position and
    // Finish pages that follow become 1, 2 and 3.
    nbPages->addWidget(Files);

    // Loop and delay.
    auto* Loop = new QWidget(nbPages);
    auto* LoopLayout = new QVBoxLayout(Loop);
    LoopLayout->addWidget(new QLabel(QStringLiteral("Would you like to loop the animation?"), Loop));
    rbForever = new QRadioButton(QStringLiteral("&Yes, play the animation Infinitely"), Loop);
    LoopLayout->addWidget(rbForever);
    auto* RepeatRow = new QHBoxLayout;
    rbRepeat = new QRadioButton(QStringLiteral("&Play the animation"), Loop);
    RepeatCnt = new QSpinBox(Loop);
    RepeatCnt->setRange(1, 30000);
    RepeatRow->addWidget(rbRepeat);
    RepeatRow->addWidget(RepeatCnt);
    RepeatRow->addWidget(new QLabel(QStringLiteral("time(s)"), Loop));
    RepeatRow->addStretch(1);
    LoopLayout->addLayout(RepeatRow);
    LoopLayout->addSpacing(12);
    auto* DelayLabel =
        new QLabel(QStringLiteral("&How long would you like each frame to be displayed\nin (1/100th of a second)?"), Loop);
    LoopLayout->addWidget(DelayLabel);
    auto* DelayRow = new QHBoxLayout;
    DelayTime = new QSpinBox(Loop);
    // The delay is counted in hundredths of a second, so the upper limit is about 327 seconds.
    DelayTime->setRange(0, 32767);
    DelayLabel->setBuddy(DelayTime);
    lbSeconds = new QLabel(Loop);
    lbSeconds->setObjectName(QStringLiteral("lbSeconds"));
    DelayRow->addWidget(DelayTime);
    DelayRow->addWidget(lbSeconds);
    DelayRow->addStretch(1);
    LoopLayout->addLayout(DelayRow);
    LoopLayout->addStretch(1);
    nbPages->addWidget(Loop);

    // Placement.
    auto* Position = new QWidget(nbPages);
    auto* PositionLayout = new QVBoxLayout(Position);
    PositionLayout->addWidget(WizardText(
        QStringLiteral("Animation size is calculated based on your largest image size. Smaller images need to be "
                       "positioned within the frame boundaries.\n\nWhere should Animation Wizard place the image?"),
        Position));
    rbTopLeft = new QRadioButton(QStringLiteral("&Top left corner of the frame"), Position);
    rbCenter = new QRadioButton(QStringLiteral("&Center in the frame"), Position);
    rbResizeFit = new QRadioButton(QStringLiteral("&Resize to fit"), Position);
    // Only one placement starts checked. Values treats any state other than Center or Resize as
    // top left.
    rbTopLeft->setChecked(true);
    for (QRadioButton* R : {rbTopLeft, rbCenter, rbResizeFit}) PositionLayout->addWidget(R);
    PositionLayout->addStretch(1);
    nbPages->addWidget(Position);

    // Finish.
    auto* Finish = new QWidget(nbPages);
    auto* FinishLayout = new QVBoxLayout(Finish);
    FinishLayout->addWidget(WizardText(
        QStringLiteral("Congratulations! Animation Wizard has collected all the information it needs to create a new "
                       "animation.\n\nClick Finish to build your animated GIF image."),
        Finish));
    FinishLayout->addStretch(1);
    nbPages->addWidget(Finish);

    auto* Buttons = new QHBoxLayout;
    cbUseWizard = new QCheckBox(QStringLiteral("Use this Wizard for new animations"), this);
    btnBack = new QPushButton(QStringLiteral("< &Back"), this);
    btnNext = new QPushButton(QStringLiteral("&Next >"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Enter presses Next. btnNextClick still checks whether Next is enabled.
    btnNext->setDefault(true);
    Buttons->addWidget(cbUseWizard);
    Buttons->addStretch(1);
    Buttons->addWidget(btnBack);
    Buttons->addWidget(btnNext);
    Buttons->addWidget(btnCancel);
    Main->addLayout(Buttons);

    connect(btnAddImage, &QPushButton::clicked, this, [this] { btnAddImageClick(); });
    connect(btnRemoveImage, &QPushButton::clicked, this, [this] { btnRemoveImageClick(); });
    connect(btnImageUp, &QPushButton::clicked, this, [this] { btnImageUpClick(); });
    connect(btnImageDown, &QPushButton::clicked, this, [this] { btnImageDownClick(); });
    connect(lbFiles, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnBack, &QPushButton::clicked, this, [this] { btnBackClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbUseWizard, &QCheckBox::clicked, this, [this](bool Checked) {
        if (OnUseWizardChanged) OnUseWizardChanged(Checked);
    });
    // The repeat count can be edited only while rbRepeat is checked. The two loop buttons share
    // the Loop parent, so they are mutually exclusive, and checking rbForever unchecks rbRepeat
    // and disables the count.
    connect(rbRepeat, &QRadioButton::toggled, RepeatCnt, &QWidget::setEnabled);
    connect(DelayTime, &QSpinBox::valueChanged, this, [this] { DelayTimeChange(); });

    resize(560, 400);
    // The seconds label is filled now, because valueChanged has not fired yet.
    DelayTimeChange();
    ShowPage(wpFiles);
}

bool TWizardForm::Execute(bool UseWizard, bool DefaultForever, int DefaultRepeatCnt, int DefaultDelay)
{
    cbUseWizard->setChecked(UseWizard);
    // rbRepeat is checked first so that exactly one loop option ends up selected. If
    // DefaultForever is true, checking rbForever unchecks rbRepeat; if it is false, rbRepeat stays
    // checked.
    rbRepeat->setChecked(true);
    rbForever->setChecked(DefaultForever);
    // The enabled state is set directly because toggled fires only when a button's state actually
    // changes.
    RepeatCnt->setEnabled(rbRepeat->isChecked());
    RepeatCnt->setValue(DefaultRepeatCnt);
    // The default delay arrives in milliseconds, but the box shows hundredths of a second. Integer
    // division drops the remainder, so 100 ms gives 10 and 105 ms also gives 10.
    DelayTime->setValue(DefaultDelay / 10);
    // valueChanged does not fire when the new value equals the old one, so the label is refreshed
    // explicitly here.
    DelayTimeChange();
    ShowPage(wpFiles);
    return exec() == QDialog::Accepted;
}

TWizardValues TWizardForm::Values() const
{
    TWizardValues V;
    for (int I = 0; I < lbFiles->count(); ++I)
        V.Files.emplace_back(QFile::encodeName(lbFiles->item(I)->data(Qt::UserRole).toString()).toStdString());
    // "Resize to fit" maps to tfrmFitTopLeft. When neither Center nor Resize is checked, the
    // result is tfrmTopLeft.
    V.Placement = rbCenter->isChecked()      ? TFrameResizeMode::tfrmCenter
                  : rbResizeFit->isChecked() ? TFrameResizeMode::tfrmFitTopLeft
                                             : TFrameResizeMode::tfrmTopLeft;
    V.Forever = rbForever->isChecked();
    V.RepeatCnt = RepeatCnt->value();
    // This value is in hundredths of a second, unlike the milliseconds that Execute receives.
    V.DelayTime = DelayTime->value();
    return V;
}

int TWizardForm::Page() const
{
    return nbPages->currentIndex();
}

void TWizardForm::ShowPage(int P)
{
    nbPages->setCurrentIndex(P);
    lbTitle->setText(QString::fromLatin1(PageTitles[P]));
    // Back is both hidden and disabled on the first page, and shown only from the loop page
    // onwards.
    btnBack->setVisible(P > wpFiles);
    btnBack->setEnabled(P > wpFiles);
    cbUseWizard->setVisible(P == wpFiles);
    // On the last page Next reads Finish, and btnNextClick accepts the dialog instead of moving
    // forward.
    btnNext->setText(P == wpFinish ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
    UpdateButtons();
}

void TWizardForm::UpdateButtons()
{
    const int Row = lbFiles->currentRow();
    const int Count = lbFiles->count();
    // Next needs at least one picture. The list can be emptied only on the first page, so this
    // effectively blocks leaving that page.
    btnNext->setEnabled(Count > 0);
    btnRemoveImage->setEnabled(Row >= 0);
    btnImageUp->setEnabled(Row > 0);
    // With no selection (row -1), Remove, Up and Down are all disabled. With 3 items and row 2
    // selected, only Down is disabled.
    btnImageDown->setEnabled(Row >= 0 && Row < Count - 1);
}

void TWizardForm::AddFiles(const QStringList& Files)
{
    for (const QString& File : Files) {
        // The item shows the path with native separators, while UserRole keeps the path as the
        // dialog returned it for Values.
        auto* Item = new QListWidgetItem(QDir::toNativeSeparators(File), lbFiles);
        Item->setData(Qt::UserRole, File);
    }
    // Selecting the last added row lets the user move or remove it straight away. Nothing is
    // selected when the list is empty.
    if (!Files.isEmpty()) lbFiles->setCurrentRow(lbFiles->count() - 1);
    UpdateButtons();
}

void TWizardForm::btnAddImageClick()
{
    QFileDialog Dialog(this);
    Dialog.setFileMode(QFileDialog::ExistingFiles);
    Dialog.setNameFilter(QStringLiteral("All (*.gif *.jpg *.jpeg *.bmp *.png);;GIF Images (*.gif);;"
                                        "JPEG Images (*.jpg *.jpeg);;Bitmaps (*.bmp);;PNG Images (*.png)"));
    Dialog.setDefaultSuffix(QStringLiteral("gif"));
    // Cancelling the file dialog adds nothing and leaves the selection unchanged.
    if (Dialog.exec() != QDialog::Accepted) return;
    AddFiles(Dialog.selectedFiles());
}

void TWizardForm::btnRemoveImageClick()
{
    const int Row = lbFiles->currentRow();
    if (Row < 0) return;
    // takeItem only detaches the item from the list, so it is deleted here; the list then picks
    // its own current row, which UpdateButtons reads.
    delete lbFiles->takeItem(Row);
    UpdateButtons();
}

void TWizardForm::SwapFiles(int A, int B)
{
    // This moves item A to position B, which swaps the two when they are adjacent. For example,
    // with [a, b, c], SwapFiles(2, 1) takes c to leave [a, b], then inserts it at 1 to give [a, c,
    // b].
    QListWidgetItem* Item = lbFiles->takeItem(A);
    lbFiles->insertItem(B, Item);
    lbFiles->setCurrentRow(B);
    UpdateButtons();
}

void TWizardForm::btnImageUpClick()
{
    const int Row = lbFiles->currentRow();
    if (Row > 0) SwapFiles(Row, Row - 1);
}

void TWizardForm::btnImageDownClick()
{
    const int Row = lbFiles->currentRow();
    if (Row >= 0 && Row < lbFiles->count() - 1) SwapFiles(Row, Row + 1);
}

void TWizardForm::btnNextClick()
{
    // A disabled button emits no clicks, but this method can also be called directly, so the check
    // keeps it from moving past the first page with an empty list.
    if (!btnNext->isEnabled()) return;
    if (Page() == wpFinish) {
        accept();
        return;
    }
    ShowPage(Page() + 1);
}

void TWizardForm::btnBackClick()
{
    // Only steps back one page; on the first page there is nowhere to go.
    if (Page() > wpFiles) ShowPage(Page() - 1);
}

void TWizardForm::DelayTimeChange()
{
    // The label shows the delay box's current value in hundredths, converted by WizardSecondsText.
    lbSeconds->setText(QString::fromStdString(WizardSecondsText(DelayTime->value())));
}

}  // namespace loomstep
