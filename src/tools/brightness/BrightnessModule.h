#pragma once
// Brightness: contrast about middle grey, a midtone parabola and an added
// brightness, all in percent, through one 256-entry table that serves the
// three channels alike. From the current image it also finds the eleven
// (Contrast, Brightness) settings that stretch the channel range with 0 to
// 10 percent of the samples clipped at each end, for the pane's guide.

#include "Module.h"

#include <array>
#include <cstdint>

class BrightnessModule : public Module {
    Q_OBJECT
public:
    // Field rows.
    enum Row { Brightness, Contrast, Midtone };

    // A (Contrast, Brightness) setting in percent.
    struct CutoffPoint {
        float x = 0.0f;
        float y = 0.0f;
    };

    explicit BrightnessModule(ModuleHost &host, QObject *parent = nullptr);

    QString nibName() const override; // "Brightness"
    QStringList fieldKeys() const override; // {"brightness", "contrast", "midtone"}
    void resetInspector() override;
    // Finds the cutoff points of the new image (keeps the old ones when
    // there is none) and emits cutoffChanged.
    void currentBitmapChanged(QObject *sender) override;
    void parametersChanged(QObject *sender) override;
    void processRowAt(int x, int y, int count) override;
    // The tool's settings as an action record.
    QString quillaryActionRepresentation() const override;

    // Entry i: the output for channel value i.
    const std::array<uint8_t, 256> &transfer() const { return m_transfer; }
    // Point j: the setting that clips j percent of the samples at each end.
    const std::array<CutoffPoint, 11> &cutoff() const { return m_cutoff; }

Q_SIGNALS:
    // The current image changed: the guide is to be drawn anew.
    void cutoffChanged();

private:
    std::array<uint8_t, 256> m_transfer{};
    std::array<CutoffPoint, 11> m_cutoff{};
};
