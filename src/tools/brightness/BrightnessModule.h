#pragma once
// Brightness: contrast about middle grey, a midtone parabola and an added
// brightness, all in percent, through one 256-entry table that serves the
// three channels alike. From the current image it also finds the eleven
// (Contrast, Brightness) settings that stretch the channel range with 0 to
// 10 percent of the samples clipped at each end, for the pane's guide.

#include "Module.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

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

    // The tool's names, fields (rows as Row) and record words.
    static const ToolDescription &toolDescription();

    explicit BrightnessModule(ModuleHost &host, QObject *parent = nullptr);
    ~BrightnessModule() override;

    // Starts finding the cutoff points of the new image on a worker thread
    // (keeps the old ones when there is none); cutoffChanged follows when
    // they are there.
    void currentBitmapChanged(QObject *sender) override;
    // Waits for a count still running (a commit changes the image).
    void sourceChanged(QObject *sender) override;
    // Waits for a count still running: the next tool may commit into the
    // image the count reads.
    void moduleWillDeactivate() override;
    void parametersChanged(QObject *sender) override;
    void processRowAt(int x, int y, int count) override;

    // Entry i: the output for channel value i.
    const std::array<uint8_t, 256> &transfer() const { return m_transfer; }
    // The same for 16-bit values (65,536 entries, the formula at i / 65535);
    // built only while the current bitmap is deep, empty before.
    const std::vector<uint16_t> &deepTransfer() const { return m_deepTransfer; }
    // Point j: the setting that clips j percent of the samples at each end
    // (waits for a count still running).
    const std::array<CutoffPoint, 11> &cutoff();
    // Whether the points of the current image are still being counted.
    bool isCountingCutoff() const { return m_job != nullptr; }

Q_SIGNALS:
    // The current image changed: the guide is to be drawn anew.
    void cutoffChanged();

private:
    struct CutoffJob;
    void waitForCutoff();
    void takeCutoff(const std::shared_ptr<CutoffJob> &job);
    void buildDeepTransfer();

    std::shared_ptr<CutoffJob> m_job;
    std::array<uint8_t, 256> m_transfer{};
    std::vector<uint16_t> m_deepTransfer;
    // The field texts m_deepTransfer was built from (none: not built).
    QStringList m_deepTransferTexts;
    std::array<CutoffPoint, 11> m_cutoff{};
};
