#pragma once
// How a form is shown modally (the Qt one: windows/QtPlatform.h; tests script it). The window is the form's own
// widget, handed over as a QObject: this layer knows no widgets.
class QObject;

namespace tv {

class ModalDriver {
public:
    virtual ~ModalDriver() = default;
    // Shows the window modally and returns once it has been hidden, closed or unloaded.
    virtual void showModal(QObject& window) = 0;
};

} // namespace tv
