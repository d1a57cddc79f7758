/*
 * Messages sit in a vector with start times on the list's own clock. Draw first removes the
 * expired ones, then fades each visible one linearly and queues it twice through CachedText. One
 * list is shared, made on first use through a function-local owner.
 */
#include "OnScreenMessageList.h"

#include "Platform/Timer.h"
#include "Text/CachedText.h"

#include <algorithm>
#include <memory>

OnScreenMessageList::OnScreenMessageList(CTimer* pSource) : m_Timer(1.0f, 0.0f, pSource)
{
}

void OnScreenMessageList::AddMessage(const std::string& text, float x, float y, const D3DXCOLOR& colour, float fScale,
                                     float fDelay, float fDuration)
{
    // nAlpha starts at 0 and is set only by Draw.
    m_Messages.push_back({text, GetTime() + fDelay, fDuration, x, y, colour, fScale, 0});
}

void OnScreenMessageList::Draw(CachedText& text)
{
    float now = GetTime();
    // Removal keeps the order of the remaining messages; a message that has not started yet has a
    // negative age and stays.
    m_Messages.erase(std::remove_if(m_Messages.begin(), m_Messages.end(),
                                    [now](const TMessage& m) { return now - m.fStartTime > m.fDuration; }),
                     m_Messages.end());
    for (TMessage& message : m_Messages)
    {
        float t = now - message.fStartTime;
        if (!(t > 0.0f && t < message.fDuration))
            continue;
        float a = message.colour.a;
        // With 0.25 s fades and a 1 s message at alpha 1, age 0.1 gives 0.4 and age 0.9 gives 0.4.
        // A message shorter than both fades is scaled twice.
        if (t < m_fFadeInTime)
            a = a * t / m_fFadeInTime;
        if (t > message.fDuration - m_fFadeOutTime)
            a = a * (message.fDuration - t) / m_fFadeOutTime;
        message.nAlpha = static_cast<int>(a * 255.0f);
        // The black copy is queued first at the message's position. The coloured copy follows,
        // moved up and left by the shadow offsets.
        text.AddText(message.text, D3DXVECTOR2(message.x, message.y), D3DXCOLOR(0.0f, 0.0f, 0.0f, a), message.fScale);
        D3DXCOLOR colour = message.colour;
        colour.a = a;
        text.AddText(message.text, D3DXVECTOR2(message.x - m_fShadowX, message.y - m_fShadowY), colour, message.fScale);
    }
}

namespace
{
std::unique_ptr<OnScreenMessageList>& TheList()
{
    static std::unique_ptr<OnScreenMessageList> s_pList;
    return s_pList;
}
} // namespace

OnScreenMessageList* GetOnScreenMessageList()
{
    std::unique_ptr<OnScreenMessageList>& pList = TheList();
    // The list is created on the first call, on the global timer.
    if (!pList)
        pList.reset(new OnScreenMessageList(GetGlobalTimer()));
    return pList.get();
}

void DeleteOnScreenMessageList()
{
    TheList().reset();
}
