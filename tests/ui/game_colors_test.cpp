// The palette: names that do not clamp, colours that do, and the ink threshold.
#include "app/game_colors.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  int id;
  const char* name;
  // Written without an alpha byte; QColor::fromRgb ignores alpha and makes the colour opaque, so
  // 0x5fbf7a is enough.
  QRgb color;
};

TEST(GameColors, NamesAndColoursByIdIncludingOutOfRange) {
  // Outside 0 to 4 the name falls back to "Игрок" while the colour sticks to the nearer end: 7
  // gets the blue of 4, -100 the green of 0.
  const NameCase cases[] = {
      {-1, "Игрок", 0x5fbf7a}, {0, "Малахит", 0x5fbf7a}, {1, "Киноварь", 0xe15b5b},
      {2, "Бирюза", 0x3cbea8}, {3, "Ирис", 0xa78bf0},    {4, "Лазурь", 0x60a5fa},
      {5, "Игрок", 0x60a5fa},  {7, "Игрок", 0x60a5fa},   {-100, "Игрок", 0x5fbf7a},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(GameColors::name_of(c.id), QString::fromUtf8(c.name));
    EXPECT_EQ(GameColors::color(c.id), QColor::fromRgb(c.color));
  }
}

struct InkCase {
  QRgb background;
  // Rec. 709 weights on the plain sRGB channels over 255: 0x5fbf7a gives 0.2126·0.373 +
  // 0.7152·0.749 + 0.0722·0.478 ≈ 0.649.
  double luma;
  QRgb ink;
};

TEST(GameColors, InkPicksDarkTextOnlyAboveTheThreshold) {
  // The first two rows pin the threshold between 0.631 and 0.649.
  const InkCase cases[] = {
      {0x5fbf7a, 0.649, 0x1a140c},  // the human's colour, the start button: dark text
      {0x3cbea8, 0.631, 0xf6f3ec}, {0x60a5fa, 0.614, 0xf6f3ec}, {0xa78bf0, 0.597, 0xf6f3ec},
      {0xe15b5b, 0.469, 0xf6f3ec}, {0x243044, 0.184, 0xf6f3ec},  // the computer turn's button
      {0xffffff, 1.0, 0x1a140c},   {0x000000, 0.0, 0xf6f3ec},
  };
  for (const InkCase& c : cases) {
    SCOPED_TRACE(QColor::fromRgb(c.background).name().toStdString());
    EXPECT_NEAR(GameColors::luma(QColor::fromRgb(c.background)), c.luma, 0.0015);
    EXPECT_EQ(GameColors::ink(QColor::fromRgb(c.background)), QColor::fromRgb(c.ink));
  }
}

TEST(GameColors, OpacityPlaysNoPart) {
  QColor see_through = QColor::fromRgb(0x5fbf7a);
  // Were luma scaled by alpha, 0.649 · 10/255 ≈ 0.025 would pick the light ink.
  see_through.setAlpha(10);
  EXPECT_EQ(GameColors::ink(see_through), QColor::fromRgb(GameColors::INK_DARK));
}

TEST(GameColors, CharacterLabelsAndTheMissingKey) {
  EXPECT_EQ(GameColors::difficulty_label(Character::rash), "Горячий");
  EXPECT_EQ(GameColors::difficulty_label(Character::firm), "Твёрдый");
  EXPECT_EQ(GameColors::difficulty_label(Character::master), "Мастер");
  // A value with no label reads empty, as nullopt does, instead of clamping to a neighbour.
  EXPECT_TRUE(GameColors::difficulty_label(Character(3)).isEmpty());
  EXPECT_TRUE(GameColors::difficulty_label(std::nullopt).isEmpty());
}

}  // namespace
