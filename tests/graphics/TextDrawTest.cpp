// Drawing texts on image surfaces: a text that Cairo cannot take (bytes that are not UTF-8, a size that
// breaks its font matrix) costs at most itself; whatever is drawn after it in the frame still draws, and
// the trouble is said once, not at every frame.
#include "GraphicsLog.h"
#include "IControls.h"
#include "IGraphics.h"
#include "TextFit.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace iplug::igraphics;

namespace
{

struct LogLines
{
  std::vector<std::string> lines;
  GraphicsLogSink previous;
  LogLines()
  {
    previous = SetGraphicsLogSink([this](const std::string& l) { lines.push_back(l); });
  }
  ~LogLines() { SetGraphicsLogSink(previous); }
};

// The opacity and colour of a pixel of an ARGB image (colour premultiplied).
uint32_t PixelAt(cairo_surface_t* s, int x, int y)
{
  cairo_surface_flush(s);
  const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

// How many pixels of the rectangle carry ink (alpha above a threshold).
int InkIn(cairo_surface_t* s, int l, int t, int r, int b)
{
  int n = 0;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x)
      n += (PixelAt(s, x, y) >> 24) > 60;
  return n;
}

class Draws : public IControl
{
public:
  Draws(const IRECT& r, std::function<void(IGraphics&)> fn) : IControl(r), mFn(std::move(fn)) {}
  void Draw(IGraphics& g) override { mFn(g); }

private:
  std::function<void(IGraphics&)> mFn;
};

const char* kRedSquareSVG = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
                            "<rect width='20' height='20' fill='#ff0000'/></svg>";

} // namespace

TEST(TextDraw, AfterATextCairoCannotTakeTheRestOfTheFrameStillDraws)
{
  // The first is the name the user chose, cut by bytes in the middle of a character.
  const std::string zhe = "\xD0\x96";
  std::string cutName = "a";
  for (int i = 0; i < 29; ++i)
    cutName += zhe;
  cutName = cutName.substr(0, 46);
  struct Case
  {
    const char* what;
    std::string text;
    float size;
    const char* logged;
  };
  const Case cases[] = {
      {"a Cyrillic name cut inside a character", cutName, 19.f, "not UTF-8"},
      {"bytes that are no UTF-8 at all", "port \xFF\xFE\xC0\xAF", 19.f, "not UTF-8"},
      {"a size Cairo cannot scale a font to", "fine text", std::numeric_limits<float>::infinity(),
       "invalid matrix"},
  };
  const ISVG square = ISVG::FromText(kRedSquareSVG, "square");
  ASSERT_TRUE(square.IsValid());
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    LogLines log;
    IGraphics g(nullptr, 300, 100);
    g.SetResourcePath(VQ_TEST_RESOURCE_DIR);
    g.AttachControl(new ITextControl({0, 0, 300, 30}, c.text, IText(c.size, COLOR_BLACK, "Nunito")));
    g.AttachControl(new Draws({0, 30, 100, 100},
                              [](IGraphics& gr) {
                                gr.FillRect(IColor(255, 0, 255, 0), {0, 30, 100, 100});
                              }));
    g.AttachControl(new ITextControl({100, 30, 200, 100}, "HH", IText(30.f, COLOR_BLACK, "Nunito")));
    g.AttachControl(new Draws({200, 30, 300, 100},
                              [&](IGraphics& gr) {
                                gr.DrawSVG(square, {200, 30, 300, 100});
                              }));
    for (int frame = 0; frame < 3; ++frame)
    {
      cairo_surface_t* image = g.RenderToImage(1.f);
      EXPECT_EQ(PixelAt(image, 50, 65), 0xFF00FF00u) << "the box after it, frame " << frame;
      EXPECT_GT(InkIn(image, 100, 30, 200, 100), 50) << "the text after it, frame " << frame;
      EXPECT_EQ(PixelAt(image, 250, 65), 0xFFFF0000u) << "the artwork after it, frame " << frame;
      if (c.size == 19.f)
      {
        EXPECT_GT(InkIn(image, 0, 0, 300, 30), 50) << "the text itself, mended";
      }
      cairo_surface_destroy(image);
    }
    ASSERT_EQ(log.lines.size(), 1u) << "said once for three frames";
    EXPECT_NE(log.lines[0].find(c.logged), std::string::npos) << log.lines[0];
  }
}

TEST(TextDraw, ATextFittedWithTheFontStaysInsideItsBoxAndWellFormed)
{
  IGraphics g(nullptr, 300, 40);
  g.SetResourcePath(VQ_TEST_RESOURCE_DIR);
  ASSERT_TRUE(g.LoadFont("Nunito", "Nunito.ttf"));
  const IText text(19.f, COLOR_BLACK, "Nunito", EAlign::Near);
  std::string name = "a";
  for (int i = 0; i < 29; ++i)
    name += "\xD0\x96";
  // Wide letters: 30 of them take far more than 30 average widths, so that a count of characters alone
  // would run past the box.
  const float width = 200.f;
  ASSERT_GT(g.MeasureText(text, name), width);
  const std::string fitted = g.FitText(text, name, width);
  EXPECT_TRUE(IsValidUtf8(fitted));
  EXPECT_LE(g.MeasureText(text, fitted), width);
  EXPECT_EQ(fitted.substr(fitted.size() - kEllipsis.size()), kEllipsis);
  EXPECT_EQ(fitted.substr(0, fitted.size() - kEllipsis.size()),
            name.substr(0, fitted.size() - kEllipsis.size()));
  // One character more would not have fitted.
  const std::string longer = name.substr(0, fitted.size() - kEllipsis.size() + 2) + std::string(kEllipsis);
  EXPECT_GT(g.MeasureText(text, longer), width);

  // Drawn, it leaves the pixels right of the box untouched.
  g.AttachControl(new ITextControl({0, 0, width, 40}, fitted, text));
  cairo_surface_t* image = g.RenderToImage(1.f);
  EXPECT_GT(InkIn(image, 0, 0, int(width), 40), 100);
  EXPECT_EQ(InkIn(image, int(width) + 1, 0, 300, 40), 0);
  cairo_surface_destroy(image);
}
