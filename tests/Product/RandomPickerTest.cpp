/*
 * Checks CRandomPicker, which hands back the pointers added to it in random order. Over a run of
 * picks that is a multiple of the item count, every item comes out equally often, and no item
 * comes twice in a row when there are two or more. An item added late is favoured until it catches
 * up, and an empty picker gives null. Each case reseeds rand first, so its picks repeat from run
 * to run.
 */
#include "Product/RandomPicker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

TEST(RandomPicker, UsesEveryItemEquallyAndNeverTwiceInARow)
{
    const struct
    {
        int items;
        int picks;
        int eachPicked;
    } cases[] = {{1, 5, 5}, {2, 8, 4}, {3, 9, 3}, {5, 20, 4}, {8, 40, 5}};
    for (unsigned seed : {1u, 42u, 31337u})
    {
        for (const auto& c : cases)
        {
            srand(seed);
            std::vector<int> values(c.items);
            CRandomPicker<int*> picker;
            for (int& value : values)
                picker.Add(&value);
            std::vector<int> counts(c.items, 0);
            int* pLast = nullptr;
            for (int i = 0; i < c.picks; ++i)
            {
                int* pPicked = picker.Pick();
                ASSERT_NE(pPicked, nullptr);
                if (c.items > 1)
                {
                    EXPECT_NE(pPicked, pLast) << c.items << " items, seed " << seed << ", pick " << i;
                }
                // The picked pointer's offset from the vector's start gives the item's index.
                ++counts[pPicked - values.data()];
                pLast = pPicked;
            }
            for (int n : counts)
                EXPECT_EQ(n, c.eachPicked) << c.items << " items, seed " << seed;
        }
    }
}

TEST(RandomPicker, TwoItemsAlternateStrictly)
{
    srand(9);
    int a = 0, b = 0;
    CRandomPicker<int*> picker;
    picker.Add(&a);
    picker.Add(&b);
    int* pFirst = picker.Pick();
    // With two items, the no-repeat rule leaves no choice after the first pick: odd picks give the
    // other item, and even picks give the first again.
    for (int i = 1; i < 12; ++i)
        EXPECT_EQ(picker.Pick(), i % 2 ? (pFirst == &a ? &b : &a) : pFirst) << "pick " << i;
}

TEST(RandomPicker, AnItemAddedLaterCatchesUpBeforeTheOthersComeAgain)
{
    srand(5);
    int a = 0, b = 0, c = 0;
    CRandomPicker<int*> picker;
    picker.Add(&a);
    picker.Add(&b);
    // Six picks split three and three between a and b, so c, added with no picks, is the least
    // used.
    for (int i = 0; i < 6; ++i)
        picker.Pick();
    picker.Add(&c);
    // c is the least used: it comes next, and again as soon as it may.
    EXPECT_EQ(picker.Pick(), &c);
    EXPECT_NE(picker.Pick(), &c);
    EXPECT_EQ(picker.Pick(), &c);
}

TEST(RandomPicker, AnEmptyPickerGivesANullItem)
{
    CRandomPicker<int*> picker;
    EXPECT_EQ(picker.Pick(), nullptr);
    EXPECT_EQ(picker.Pick(), nullptr);
    int a = 0;
    picker.Add(&a);
    EXPECT_EQ(picker.Pick(), &a);
}
