#pragma once
// A settings dialog opened without a loop of its own on made-up displays,
// with registry places and a runtime window of the test's own.

#include "FakeDirect3D.h"
#include "SettingsDlg.h"
#include "SettingsTestSupport.h"
#include "Settings/SettingsResources.h"
#include "Text/LanguageTable.h"

#include <gtest/gtest.h>

#include <memory>

class SettingsDialogTest : public testing::Test
{
protected:
    SettingsDialogTest()
        : d3d({FakeAdapter(1920, 1080, {Mode(1920, 1080), Mode(1280, 1024), Mode(1024, 768), Mode(800, 600)})}),
          runtime(test.places.strRuntimeWindowClass)
    {
        FakeDirect3D::s_pCurrent = &d3d;
        GetLanguageTable().Init("Languages.xml", IDR_LANGUAGES);
    }

    HWND Open(Direct3DCreator create = FakeDirect3D::Create)
    {
        dialog = std::make_unique<CSettingsDlg>(test.places, create);
        return dialog->Create(nullptr);
    }

    TestPlaces test;
    FakeDirect3D d3d;
    RuntimeWindow runtime;
    std::unique_ptr<CSettingsDlg> dialog;
};
