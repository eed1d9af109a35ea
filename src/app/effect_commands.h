#pragma once

class QWidget;

namespace loomstep {

class TEffectForm;

// The transition dialog of the window, made once at start-up and kept until exit.
void CreateEffectForm(QWidget* Owner, TEffectForm*& Form);

}  // namespace loomstep
