/*
 * Adapts each call of the tuning editor to the wrapped batch or to Font::DrawRect, converting the
 * editor's TColor channel by channel into D3DX types.
 */
#include "Text/TuningTextSink.h"

#include "Text/BinaryFont.h"
#include "Text/CachedText.h"
#include "Text/Font.h"

int CTuningTextSink::AddText(const std::string& text, float x, float y, const TuningControl::TColor& colour,
                             float scale)
{
    return m_Text.AddText(text, D3DXVECTOR2(x, y), D3DXCOLOR(colour.r, colour.g, colour.b, colour.a), scale);
}

void CTuningTextSink::DrawRect(int left, int top, int right, int bottom, const TuningControl::TColor& colour)
{
    Font::DrawRect(nullptr, left, top, right, bottom, colour.r, colour.g, colour.b, colour.a);
}

int CTuningTextSink::GetLineHeight() const
{
    // Zero when no font has been set on the batch.
    return m_Text.GetFont() ? m_Text.GetFont()->GetLineHeight() : 0;
}
