// The toolkit's drawing on image surfaces: rotated artwork, tinting, text in Nunito, bitmaps with a blend,
// and what a missing or broken resource gives.
#include "../support/ScratchFolder.h"
#include "Fonts.h"
#include "GraphicsLog.h"
#include "IControls.h"
#include "IGraphics.h"
#include "Resources.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace iplug::igraphics;
namespace fs = std::filesystem;

namespace
{

struct Pixel
{
  int a, r, g, b; // r, g, b un-premultiplied
};

// Flushes so pending drawing is in memory, then reads a native-endian ARGB32 word, alpha in the
// top byte. Colour is stored premultiplied, so each channel is divided back by alpha with
// rounding. For alpha 128 and stored 64: (64 × 255 + 64) / 128 = 128. Zero alpha gives 0 for each
// channel.
Pixel At(cairo_surface_t* s, int x, int y)
{
  cairo_surface_flush(s);
  const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
  const int a = int(p >> 24);
  auto un = [a](uint32_t c) { return a ? int((c * 255 + a / 2) / unsigned(a)) : 0; };
  return {a, un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF)};
}

struct LogCapture
{
  std::vector<std::string> lines;
  GraphicsLogSink previous;
  LogCapture()
  {
    previous = SetGraphicsLogSink([this](const std::string& l) { lines.push_back(l); });
  }
  ~LogCapture() { SetGraphicsLogSink(previous); }
  // True when any captured line contains the text.
  bool Mentions(const std::string& s) const
  {
    for (const auto& l : lines)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }
};

// Renders an editor into an image and hands back the surface (destroyed with the holder).
struct Image
{
  cairo_surface_t* s;
  explicit Image(cairo_surface_t* surface) : s(surface) {}
  // The surface is destroyed with the holder, so each pixel read must happen while the Image is
  // alive.
  ~Image() { cairo_surface_destroy(s); }
  int W() const { return cairo_image_surface_get_width(s); }
  int H() const { return cairo_image_surface_get_height(s); }
  Pixel operator()(int x, int y) const { return At(s, x, y); }
};

// Draws whatever the function draws, as one control over the whole editor.
class LambdaControl : public IControl
{
public:
  LambdaControl(const IRECT& r, std::function<void(IGraphics&)> fn) : IControl(r), fn(std::move(fn)) {}
  void Draw(IGraphics& g) override { fn(g); }
  std::function<void(IGraphics&)> fn;
};

// 80 by 80 artwork: an opaque red marker at the top centre, nothing else.
const char* kMarkerSVG = "<svg xmlns='http://www.w3.org/2000/svg' width='80' height='80'>"
                         "<rect x='34' y='0' width='12' height='20' fill='#ff0000'/></svg>";

// The marker's centre starts 30 units above the middle, at (40, 10). Positive angles turn it
// clockwise on screen, which has y pointing down. For 45 degrees: (40 + 30 sin 45°, 40 - 30 cos
// 45°) ≈ (61, 19).
TEST(Render, RotatedArtworkLandsWhereTheAngleTurnsIt)
{
  const ISVG marker = ISVG::FromText(kMarkerSVG, "marker");
  ASSERT_TRUE(marker.IsValid());
  struct Case
  {
    double angle;
    int x, y; // where the marker must be, in pixels at scale 1
  } cases[] = {{0, 40, 10},  {90, 70, 40},   {-90, 10, 40}, {180, 40, 70},
               {45, 61, 19}, {-135, 19, 61}, {135, 61, 61}};
  for (const Case& c : cases)
  {
    IGraphics g(nullptr, 80, 80);
    g.AttachControl(new LambdaControl(g.GetBounds(), [&](IGraphics& gr)
                                      { gr.DrawRotatedSVG(marker, 40, 40, 80, 80, c.angle); }));
    Image img(g.RenderToImage(1.f));
    const Pixel at = img(c.x, c.y);
    EXPECT_EQ(at.a, 255) << c.angle;
    EXPECT_EQ(at.r, 255) << c.angle;
    // The marker has left the top unless the angle keeps it there, and the centre is always empty.
    if (c.angle != 0)
    {
      EXPECT_EQ(img(40, 10).a, 0) << c.angle;
    }
    EXPECT_EQ(img(40, 40).a, 0) << c.angle;
  }
}

// At scale 2 the 12 by 20 marker at x 34 to 46 covers x 68 to 92 and y 0 to 40, so (80, 30) is
// inside it and (80, 45) is below it.
TEST(Render, DrawScaleScalesTheWholePicture)
{
  const ISVG marker = ISVG::FromText(kMarkerSVG, "marker");
  IGraphics g(nullptr, 80, 80);
  g.AttachControl(
      new LambdaControl(g.GetBounds(), [&](IGraphics& gr) { gr.DrawSVG(marker, gr.GetBounds()); }));
  Image img(g.RenderToImage(2.f));
  EXPECT_EQ(img.W(), 160);
  EXPECT_EQ(img.H(), 160);
  EXPECT_EQ(img(80, 30).r, 255); // marker, now 24 by 40 pixels
  EXPECT_EQ(img(80, 45).a, 0);
}

TEST(Render, TintGivesEveryFillTheColourAndKeepsStrokesAndOpacity)
{
  const char* svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='40'>"
                    "<rect x='0' y='0' width='20' height='20' fill='#ff0000'/>"
                    "<circle cx='40' cy='10' r='10' fill='#3366cc'/>"
                    "<rect x='60' y='0' width='20' height='20' fill='#00ff00' fill-opacity='0.5'/>"
                    "<g opacity='0.5'><rect x='0' y='20' width='20' height='20' fill='#ffffff'/></g>"
                    "<line x1='60' y1='30' x2='100' y2='30' stroke='#0000ff' stroke-width='6'/>"
                    "</svg>";
  ISVG art = ISVG::FromText(svg, "shapes");
  ASSERT_TRUE(art.IsValid());
  const IColor tint = IColor::FromRGB(0xF0F0F0);
  // Tints this loaded copy in place; the last check shows another load of the same text is
  // untouched.
  IGraphics::TintSVG(art, tint);
  IGraphics g(nullptr, 100, 40);
  g.AttachControl(new LambdaControl(g.GetBounds(), [&](IGraphics& gr) { gr.DrawSVG(art, gr.GetBounds()); }));
  Image img(g.RenderToImage(1.f));

  // Every pixel covered by a fill takes the tint, whatever its colour was; the opacity stays.
  int filled = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x)
    {
      const Pixel p = img(x, y);
      // The 6-wide stroke at y 30 covers about y 27 to 33 from x 60 on, and is left out of the
      // fill check.
      const bool strokeArea = x >= 60 && y >= 27 && y <= 33;
      if (p.a > 8 && !strokeArea)
      {
        ++filled;
        EXPECT_NEAR(p.r, 240, 2) << x << "," << y;
        EXPECT_NEAR(p.g, 240, 2) << x << "," << y;
        EXPECT_NEAR(p.b, 240, 2) << x << "," << y;
      }
    }
  // The fill areas (three 20 by 20 rectangles and a circle of radius 10) well exceed 900 pixels,
  // so the loop cannot pass by finding almost nothing.
  EXPECT_GT(filled, 900);
  EXPECT_EQ(img(10, 10).a, 255);
  // Half opacity gives 0.5 × 255 ≈ 128 alpha, whether it comes from fill-opacity or from the
  // group.
  EXPECT_NEAR(img(70, 10).a, 128, 2); // fill-opacity 0.5
  EXPECT_NEAR(img(10, 30).a, 128, 2); // group opacity 0.5
  // The stroke keeps its own colour.
  const Pixel stroke = img(80, 30);
  EXPECT_EQ(stroke.a, 255);
  EXPECT_EQ(stroke.b, 255);
  EXPECT_EQ(stroke.r, 0);
  // Another load of the same document is not tinted.
  const ISVG fresh = ISVG::FromText(svg, "shapes");
  EXPECT_FALSE(fresh.GetTint().has_value());
}

// The ink bounding box of everything drawn (alpha above a threshold).
struct Ink
{
  // These start values mean an empty image leaves r at -1, which the tests use as "nothing drawn".
  int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
};

// Only pixels with alpha above 60 count, so faint antialiasing edges do not widen the box.
Ink InkOf(const Image& img)
{
  Ink ink;
  for (int y = 0; y < img.H(); ++y)
    for (int x = 0; x < img.W(); ++x)
      if (img(x, y).a > 60)
      {
        ink.l = std::min(ink.l, x);
        ink.r = std::max(ink.r, x);
        ink.t = std::min(ink.t, y);
        ink.b = std::max(ink.b, y);
      }
  return ink;
}

TEST(Render, TextIsCentredInItsRectangleInNunito)
{
  LogCapture log;
  IGraphics g(nullptr, 300, 80);
  g.SetResourcePath(VQ_TEST_RESOURCE_DIR);
  ASSERT_TRUE(g.LoadFont("Nunito", "Nunito.ttf"));
  const IRECT box{50, 10, 250, 70};
  g.AttachControl(new ITextControl(box, "HOHOH", IText(30.f, COLOR_BLACK, "Nunito")));
  Image img(g.RenderToImage(1.f));
  const Ink ink = InkOf(img);
  ASSERT_GE(ink.r, 0);
  // r and b are the last inked pixels, so the ink's centre is (l + r + 1) / 2, compared with the
  // box's middle, 150.
  EXPECT_NEAR(0.5 * (ink.l + ink.r + 1), box.MW(), 1.5);
  // Capitals sit a little above the line's middle, as the font's ascent and descent place them.
  EXPECT_NEAR(0.5 * (ink.t + ink.b + 1), box.MH(), 3.0);
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();

  // Nunito's flat capitals are 0.705 of the size high (the fallback font's are not).
  g.RemoveAllControls();
  g.AttachControl(new ITextControl(box, "HHHH", IText(30.f, COLOR_BLACK, "Nunito")));
  Image flat(g.RenderToImage(1.f));
  const Ink capitals = InkOf(flat);
  // 0.705 × 30 = 21.15 pixels, within one pixel.
  EXPECT_NEAR(capitals.b + 1 - capitals.t, 0.705 * 30, 1.0);
}

TEST(Render, TextAlignmentTable)
{
  IGraphics g(nullptr, 200, 60);
  g.SetResourcePath(VQ_TEST_RESOURCE_DIR);
  struct Case
  {
    EAlign align;
    EVAlign valign;
    bool nearLeft, nearRight, nearTop, nearBottom;
  } cases[] = {
      {EAlign::Near, EVAlign::Top, true, false, true, false},
      {EAlign::Far, EVAlign::Bottom, false, true, false, true},
  };
  for (const Case& c : cases)
  {
    g.RemoveAllControls();
    g.AttachControl(
        new ITextControl({0, 0, 200, 60}, "HH", IText(20.f, COLOR_BLACK, "Nunito", c.align, c.valign)));
    Image img(g.RenderToImage(1.f));
    const Ink ink = InkOf(img);
    // Near means within 10 pixels of the left or right edge, or 15 of the top; far bottom means
    // ink below row 48 of 60.
    EXPECT_EQ(ink.l < 10, c.nearLeft);
    EXPECT_EQ(ink.r > 190, c.nearRight);
    EXPECT_EQ(ink.t < 15, c.nearTop);
    EXPECT_EQ(ink.b > 48, c.nearBottom);
  }
}

// A folder of the test's own, removed afterwards.
struct TempDir
{
  // scratch is declared before path, so the folder exists by the time path is taken from it.
  const vqtest::ScratchFolder scratch{"vq-graphics"};
  const fs::path path = scratch.Path();
};

TEST(Resources, EachLayoutFindsItsOwnResourceFolder)
{
  TempDir dir;
  struct Case
  {
    const char* binary;    // where the binary lies
    const char* resources; // the folder made beside it
    bool found;
  };
  // A resource folder is found beside the binary, in a bundle's Contents/Resources, or in the
  // named share folder of a prefix; anything else gives an empty string.
  const Case cases[] = {
      {"build/VellacornQuillon-app", "build/resources", true},
      {"X.vst3/Contents/x86_64-linux/X.so", "X.vst3/Contents/Resources", true},
      {"prefix/bin/VellacornQuillon-app", "prefix/share/VellacornQuillon", true},
      {"other/bin/VellacornQuillon-app", "other/share/SomethingElse", false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.binary);
    const fs::path binary = dir.path / c.binary;
    fs::create_directories(binary.parent_path());
    // Writes a byte so the binary exists as a file.
    std::ofstream(binary) << "x";
    fs::create_directories(dir.path / c.resources);
    const std::string found = iplug::igraphics::ResourceDirFor(binary.string());
    // The found folder is compared in canonical form, so any symbolic links in the scratch path do
    // not matter.
    EXPECT_EQ(found, c.found ? fs::canonical(dir.path / c.resources).string() : "");
  }
}

TEST(Render, AFontFileWithAnotherChecksumIsRefused)
{
  TempDir dir;
  fs::copy_file(fs::path(VQ_TEST_RESOURCE_DIR) / "fonts" / "Nunito-Regular.ttf",
                dir.path / "Nunito-Regular.ttf");
  {
    // Changes one byte at offset 1000 of the copy, which makes its checksum differ from the
    // expected one.
    std::fstream f(dir.path / "Nunito-Regular.ttf", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(1000);
    f.put('\x5a');
  }
  LogCapture log;
  IGraphics g(nullptr, 100, 40);
  g.SetResourcePath(dir.path.string());
  EXPECT_FALSE(g.LoadFont("Nunito", "Nunito.ttf"));
  EXPECT_TRUE(log.Mentions("checksum"));
  // Text still draws (in the fallback font) instead of failing.
  g.AttachControl(new ITextControl({0, 0, 100, 40}, "x", IText(20.f, COLOR_BLACK, "Nunito")));
  Image img(g.RenderToImage(1.f));
  EXPECT_GE(InkOf(img).r, 0);
}

TEST(Render, MissingOrBrokenArtworkGivesAnEmptyPictureAndOneClearLogLine)
{
  TempDir dir;
  std::ofstream(dir.path / "broken.svg")
      << "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect";
  std::ofstream(dir.path / "broken.png") << "\x89PNG not really";
  struct Case
  {
    const char* name;
    bool bitmap;
  } cases[] = {{"absent.svg", false}, {"broken.svg", false}, {"absent.png", true}, {"broken.png", true}};
  for (const Case& c : cases)
  {
    // A fresh capture and editor for each case, so each case's single log line is counted alone.
    LogCapture log;
    IGraphics g(nullptr, 40, 40);
    g.SetResourcePath(dir.path.string());
    if (c.bitmap)
    {
      const IBitmap bmp = g.LoadBitmap(c.name, 1);
      EXPECT_FALSE(bmp.IsValid()) << c.name;
      g.AttachControl(new IBitmapControl(0, 0, bmp));
    }
    else
    {
      const ISVG svg = g.LoadSVG(c.name);
      EXPECT_FALSE(svg.IsValid()) << c.name;
      g.AttachControl(new ISVGControl(g.GetBounds(), svg));
    }
    ASSERT_EQ(log.lines.size(), 1u) << c.name;
    EXPECT_TRUE(log.Mentions(c.name)) << log.lines[0];
    Image img(g.RenderToImage(1.f));
    // The invalid resource still draws without failing, and leaves no ink.
    EXPECT_EQ(InkOf(img).r, -1) << c.name;
  }
}

TEST(Render, BitmapsDrawWithTheirBlendWeight)
{
  TempDir dir;
  {
    // Makes a 40 by 40 opaque blue PNG in the scratch folder for the bitmap to load.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.0, 0.0, 1.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, (dir.path / "texture.png").c_str());
    cairo_surface_destroy(s);
  }
  IGraphics g(nullptr, 100, 100);
  g.SetResourcePath(dir.path.string());
  const IBitmap bmp = g.LoadBitmap("texture.png", 1);
  ASSERT_TRUE(bmp.IsValid());
  EXPECT_EQ(bmp.W(), 40);
  g.AttachControl(new IBitmapControl(50, 50, bmp, kNoParameter, IBlend(EBlend::Default, 0.4f)));
  Image img(g.RenderToImage(1.f));
  // Weight 0.4 gives 0.4 × 255 = 102 alpha, while the un-premultiplied blue stays at 255. (40, 40)
  // lies outside the bitmap placed at (50, 50).
  EXPECT_NEAR(img(60, 60).a, 102, 1);
  EXPECT_EQ(img(60, 60).b, 255);
  EXPECT_EQ(img(40, 40).a, 0);
}

TEST(Render, PngOutputHasTheScaledEditorSize)
{
  TempDir dir;
  IGraphics g(nullptr, 1100, 640, 60, 1.f);
  g.Resize(1100, 640, 0.8f, false);
  g.AttachControl(new IVPanelControl(g.GetBounds(), "", DEFAULT_STYLE.WithDrawFrame(false)));
  const fs::path png = dir.path / "editor.png";
  // The file is written at the scaled size, 880 by 512, not the 1100 by 640 layout.
  ASSERT_TRUE(g.WritePNG(png.string()));
  cairo_surface_t* back = cairo_image_surface_create_from_png(png.c_str());
  EXPECT_EQ(cairo_image_surface_get_width(back), 880);
  EXPECT_EQ(cairo_image_surface_get_height(back), 512);
  cairo_surface_destroy(back);

  LogCapture log;
  // A folder that does not exist makes WritePNG return false and log one line.
  EXPECT_FALSE(g.WritePNG((dir.path / "no" / "such" / "folder.png").string()));
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(Window, WithoutADisplayTheWindowFailsCleanlyAndTheEditorStillWorks)
{
  const char* saved = std::getenv("DISPLAY");
  // Keeps a copy of DISPLAY so it can be put back after unsetting.
  const std::string keep = saved ? saved : "";
  ::unsetenv("DISPLAY");
  LogCapture log;
  IGraphics g(nullptr, 100, 40);
  EXPECT_EQ(g.OpenWindow(nullptr), nullptr);
  EXPECT_FALSE(g.IsWindowOpen());
  EXPECT_EQ(g.GetWindowFd(), -1);
  EXPECT_FALSE(g.ProcessWindowEvents());
  g.OnTimer();
  g.CloseWindow();
  EXPECT_TRUE(log.Mentions("display"));
  Image img(g.RenderToImage(1.f));
  EXPECT_EQ(img.W(), 100);
  // Puts DISPLAY back only if it was set before the test.
  if (saved) ::setenv("DISPLAY", keep.c_str(), 1);
}

} // namespace
