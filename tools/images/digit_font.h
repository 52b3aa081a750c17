// A tiny built-in font for page numbers: the ten digits, 3 x 5 cells, drawn at any whole scale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kDigitWidth = 3;
constexpr int kDigitHeight = 5;
constexpr int kDigitGap = 1;  // columns between digits, before scaling

// Width in pixels of `digits` drawn at `scale`.
int DigitsWidth(const std::string& digits, int scale);

// Draws the digits of `digits` (other characters are skipped) into an RGB canvas of
// `canvasWidth` x `canvasHeight` with the top left corner at (x, y), clipped to the canvas.
void DrawDigits(std::vector<uint8_t>* rgb, int canvasWidth, int canvasHeight, int x, int y,
                const std::string& digits, int scale, const uint8_t colour[3]);
