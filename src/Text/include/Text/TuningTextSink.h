#pragma once
// The on-screen tuning editor's drawing target over a text batch: its runs
// go into the batch (drawn when the batch is), its boxes are filled at once
// with Font::DrawRect, and the line height is the batch font's.

#include "Tuning/TuningControl.h"

class CachedText;

class CTuningTextSink : public TuningControl::ITextSink
{
public:
    explicit CTuningTextSink(CachedText& text) : m_Text(text) {}

    int AddText(const std::string& text, float x, float y, const TuningControl::TColor& colour, float scale) override;
    void DrawRect(int left, int top, int right, int bottom, const TuningControl::TColor& colour) override;
    int GetLineHeight() const override;

private:
    CachedText& m_Text;
};
