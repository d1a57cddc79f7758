#pragma once
// A process-wide object created on first use and destroyed at exit, unless
// its owner destroys it earlier (the pointer is then cleared, so the exit
// path deletes nothing).
//
//   class CThing : public singleton<CThing> { ... };
//   CThing::GetInstance()->Work();
//   CThing::DestroyInstance();   // optional, at shutdown
//
// The pointer itself is constant-initialised and never destroyed, so it can
// be asked for (HasInstance) even while other static objects are torn down.

template <class T>
class singleton
{
public:
    static T* GetInstance()
    {
        if (!s_pInstance)
        {
            static CExitDeleter deleter;
            s_pInstance = new T();
        }
        return s_pInstance;
    }

    static bool HasInstance() { return s_pInstance != nullptr; }

    static void DestroyInstance()
    {
        T* pInstance = s_pInstance;
        s_pInstance = nullptr;
        delete pInstance;
    }

private:
    struct CExitDeleter
    {
        ~CExitDeleter() { DestroyInstance(); }
    };

    static inline T* s_pInstance = nullptr;
};
