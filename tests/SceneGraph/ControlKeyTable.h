#pragma once
// A controlled camera's claimed keys, checked in both key modes: the keys it
// always claims, those it claims in letter mode only, those it claims
// outside letter mode only, and those it never claims.

#include "SceneGraph/ControlledCamera.h"

#include <gtest/gtest.h>

#include <initializer_list>

inline void ExpectControlKeys(CControlledCamera& camera, std::initializer_list<int> always,
                              std::initializer_list<int> letters, std::initializer_list<int> movement,
                              std::initializer_list<int> never)
{
    for (bool bLetters : {false, true})
    {
        camera.SetLetterKeys(bLetters);
        for (int key : always)
            EXPECT_TRUE(camera.IsControlKey(key)) << key;
        for (int key : letters)
            EXPECT_EQ(camera.IsControlKey(key), bLetters) << key;
        for (int key : movement)
            EXPECT_EQ(camera.IsControlKey(key), !bLetters) << key;
        for (int key : never)
            EXPECT_FALSE(camera.IsControlKey(key)) << key;
    }
}
