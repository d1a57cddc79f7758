#pragma once
// Timed screen texts that fade in and out, drawn in the order they were
// added; the F1 hotkey help is their one user. The list's clock follows its
// source timer (the global one), so messages stand still while it pauses.
//
//   GetOnScreenMessageList()->AddMessage("F1", x, y, colour, scale, 0.1f, 7.0f);
//   GetOnScreenMessageList()->Draw(text);    // each frame; the caller draws text
//
// Main thread only.

#include "Platform/LocalTimer.h"

#include <d3dx9math.h>

#include <string>
#include <vector>

class CachedText;

class OnScreenMessageList
{
public:
    struct TMessage
    {
        std::string text;
        float fStartTime;
        float fDuration;
        float x, y;
        D3DXCOLOR colour;
        float fScale;
        int nAlpha;
    };

    explicit OnScreenMessageList(CTimer* pSource);

    // Starts delay seconds from now.
    void AddMessage(const std::string& text, float x, float y, const D3DXCOLOR& colour, float fScale, float fDelay,
                    float fDuration);
    // Drops the expired messages and queues a shadow run and a text run for
    // each one that shows now.
    void Draw(CachedText& text);

    float GetTime() { return static_cast<float>(m_Timer.GetTime()); }
    void ResetTimer(float fTime) { m_Timer.Reset(fTime); }
    std::vector<TMessage>& GetMessages() { return m_Messages; }

    float m_fFadeInTime = 0.25f;
    float m_fFadeOutTime = 0.25f;
    float m_fShadowX = 0.8f;
    float m_fShadowY = 0.9f;

private:
    CLocalTimer m_Timer;
    std::vector<TMessage> m_Messages;
};

// The program's list on the global timer, made at the first call and
// deleted by the application that ends that timer (or at exit).
OnScreenMessageList* GetOnScreenMessageList();
void DeleteOnScreenMessageList();
