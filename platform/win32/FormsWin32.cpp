// The native Windows backend of the window classes: a top-level window with real EDIT, BUTTON
// and STATIC controls, a child window of our own class that paints a plot, a Win32 timer and
// MessageBoxW. Texts are UTF-8 in the program and wide on the screen, so the Russian captions show
// as they should.
#include "Forms.h"
// After Forms.h: the system's header would otherwise rename its MessageBox members.
#include <windows.h>
#undef MessageBox

#include <algorithm>
#include <cmath>
#include <map>

#include "WinPath.h"

namespace {

const wchar_t* const kFormClass = L"E2010WatchForm";
const wchar_t* const kPlotClass = L"E2010WatchPlot";
constexpr int kFirstControlId = 100;

std::wstring Wide(const std::string& s) { return WidePath(s); }
std::string Narrow(const std::wstring& w) { return Utf8FromWide(w); }

// The text the program gave the control, to be shown.
const std::string& TextOf(const TControl& c) { return c.TextToShow(); }

// What the window procedure needs to route a message to the control or timer it concerns.
struct TFormRoutes {
  std::map<int, TControl*> Controls;   // by control id
  std::map<UINT_PTR, TTimer*> Timers;  // by timer id
};

class TWinControlPeer : public TControlPeer {
 public:
  TWinControlPeer(TControl& control, HWND handle) : FControl(control), FHandle(handle) {}
  void EnabledChanged() override { EnableWindow(FHandle, FControl.Enabled() ? TRUE : FALSE); }
  void TextChanged() override { SetWindowTextW(FHandle, Wide(TextOf(FControl)).c_str()); }
  // The colour is given at WM_CTLCOLORSTATIC; the label is only drawn anew.
  void StyleChanged() override { InvalidateRect(FHandle, nullptr, TRUE); }
  // Read from the window itself: typed, pasted or set by an automation client, it is what shows.
  std::string ShownText() const override {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(FHandle)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(FHandle, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
  }

 protected:
  HWND Handle() const { return FHandle; }

 private:
  TControl& FControl;
  HWND FHandle;
};

COLORREF Colour(std::uint32_t rgb) { return RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

void Fill(HDC dc, int left, int top, int width, int height, std::uint32_t rgb) {
  if (width <= 0 || height <= 0) return;
  const RECT r{left, top, left + width, top + height};
  HBRUSH brush = CreateSolidBrush(Colour(rgb));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// A plot: a child window of our own class that paints its control's data at WM_PAINT as Plot.h
// lays it out. The window keeps its caption as its text (WM_SETTEXT), and this peer in its
// GWLP_USERDATA, with the font the form gives it.
class TWinPlotPeer : public TWinControlPeer {
 public:
  TWinPlotPeer(TEnvelopePlot& plot, HWND handle) : TWinControlPeer(plot, handle), FPlot(plot) {
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~TWinPlotPeer() override {
    if (IsWindow(Handle())) SetWindowLongPtrW(Handle(), GWLP_USERDATA, 0);
  }
  void TextChanged() override {
    TWinControlPeer::TextChanged();
    InvalidateRect(Handle(), nullptr, FALSE);
  }
  void DataChanged() override { InvalidateRect(Handle(), nullptr, FALSE); }

  HFONT Font = nullptr;

  // Drawn into a bitmap first and copied at once, so that a redraw never flickers.
  void Paint(HDC target, int width, int height) const {
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, std::max(width, 1), std::max(height, 1));
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, Font ? Font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const TPlotLayout l = LayOutPlot(width, height, static_cast<int>(metrics.tmHeight));

    const RECT all{0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    RECT caption{l.Caption.Left, l.Caption.Top, l.Caption.Left + l.Caption.Width,
                 l.Caption.Top + l.Caption.Height};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(Handle())) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(Handle(), text.data(), static_cast<int>(text.size()))));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &caption,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);

    Fill(dc, l.Frame.Left, l.Frame.Top, l.Frame.Width, l.Frame.Height, PlotFrameColor);
    Fill(dc, l.Area.Left, l.Area.Top, l.Area.Width, l.Area.Height, PlotBackgroundColor);
    const TPlotStrokes strokes = PlotStrokes(FPlot.Data(), l.Area.Width, l.Area.Height);
    if (strokes.ZeroRow >= 0)
      Fill(dc, l.Area.Left, l.Area.Top + strokes.ZeroRow, l.Area.Width, 1, PlotZeroLineColor);
    for (std::size_t p = 0; p < strokes.Columns.size(); ++p) {
      const TPlotStroke& s = strokes.Columns[p];
      const int x = l.Area.Left + static_cast<int>(p);
      if (s.Marked)
        Fill(dc, x, l.Area.Top, 1, l.Area.Height, WarningColor);
      else if (s.Top <= s.Bottom)
        Fill(dc, x, l.Area.Top + s.Top, 1, s.Bottom - s.Top + 1, PlotSignalColor);
      if (s.Capped) {
        const int rows = std::min(PlotCapRows, l.Area.Height);
        Fill(dc, x, l.Area.Top, 1, rows, WarningColor);
        Fill(dc, x, l.Area.Top + l.Area.Height - rows, 1, rows, WarningColor);
      }
    }

    BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }

 private:
  const TEnvelopePlot& FPlot;
};

LRESULT CALLBACK PlotProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* peer = reinterpret_cast<TWinPlotPeer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      if (peer) peer->Paint(dc, client.right, client.bottom);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_SETFONT:
      if (peer) peer->Font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(peer ? peer->Font : nullptr);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class TWinTimerPeer : public TTimerPeer {
 public:
  TWinTimerPeer(TTimer& timer, HWND owner, UINT_PTR id) : FTimer(timer), FOwner(owner), FId(id) {
    StateChanged();
  }
  ~TWinTimerPeer() override { KillTimer(FOwner, FId); }
  // WM_TIMER is generated only when the queue is otherwise empty and never piles up, so a busy
  // window gets one tick afterwards, not one per interval missed.
  void StateChanged() override {
    KillTimer(FOwner, FId);
    if (FTimer.Enabled()) SetTimer(FOwner, FId, FTimer.Interval(), nullptr);
  }

 private:
  TTimer& FTimer;
  HWND FOwner;
  UINT_PTR FId;
};

class TWinFormPeer : public TFormPeer {
 public:
  TWinFormPeer(HWND handle, HFONT font) : FHandle(handle), FFont(font) {}
  ~TWinFormPeer() override {
    if (IsWindow(FHandle)) {
      SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
      DestroyWindow(FHandle);
    }
    if (FFont) DeleteObject(FFont);
  }
  void Show() override {
    ShowWindow(FHandle, SW_SHOWNORMAL);
    UpdateWindow(FHandle);
  }
  void Close() override { PostMessageW(FHandle, WM_CLOSE, 0, 0); }
  HWND Handle() const { return FHandle; }
  TFormRoutes Routes;

 private:
  HWND FHandle;
  HFONT FFont;
};

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* routes = reinterpret_cast<TFormRoutes*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_COMMAND:
      if (routes) {
        auto it = routes->Controls.find(LOWORD(wParam));
        if (it != routes->Controls.end()) {
          TControl* c = it->second;
          if (HIWORD(wParam) == BN_CLICKED && c->Kind() == TControlKind::Button) {
            static_cast<TButton*>(c)->Click();
            return 0;
          }
        }
      }
      break;
    case WM_CTLCOLORSTATIC:
      if (routes) {
        auto it = routes->Controls.find(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
        if (it != routes->Controls.end() && it->second->Kind() == TControlKind::Label &&
            static_cast<const TLabel*>(it->second)->Warning()) {
          HDC dc = reinterpret_cast<HDC>(wParam);
          SetTextColor(dc, Colour(WarningColor));
          SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
          return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
      }
      break;
    case WM_TIMER:
      if (routes) {
        auto it = routes->Timers.find(wParam);
        if (it != routes->Timers.end()) {
          it->second->Tick();
          return 0;
        }
      }
      break;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class TWinBackend : public TApplicationBackend {
 public:
  void Initialize(int&, char**) override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FormProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);  // clBtnFace
    wc.lpszClassName = kFormClass;
    RegisterClassExW(&wc);

    WNDCLASSEXW plot{};
    plot.cbSize = sizeof plot;
    plot.lpfnWndProc = PlotProc;
    plot.hInstance = wc.hInstance;
    plot.hCursor = wc.hCursor;
    plot.lpszClassName = kPlotClass;
    RegisterClassExW(&plot);
  }

  void CreatePeers(TForm& form) override {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND hwnd =
        CreateWindowExW(0, kFormClass, Wide(form.Caption).c_str(), WS_OVERLAPPEDWINDOW, form.Left,
                        form.Top, form.Width, form.Height, nullptr, nullptr, instance, nullptr);
    // "MS Sans Serif", 8 points at 96 pixels per inch.
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    auto peer = std::make_unique<TWinFormPeer>(hwnd, font);
    TFormRoutes& routes = peer->Routes;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&routes));

    // Controls are created in tab order, which is the order the dialog manager tabs through;
    // labels, which are no tab stops, come last.
    std::vector<TControl*> order;
    for (const auto& c : form.Controls()) order.push_back(c.get());
    std::stable_sort(order.begin(), order.end(), [](const TControl* a, const TControl* b) {
      const int ta = a->TabOrder < 0 ? 1 << 30 : a->TabOrder;
      const int tb = b->TabOrder < 0 ? 1 << 30 : b->TabOrder;
      return ta < tb;
    });
    int id = kFirstControlId;
    for (TControl* c : order) {
      const wchar_t* cls = L"STATIC";
      DWORD style = WS_CHILD | WS_VISIBLE;
      DWORD exStyle = 0;
      switch (c->Kind()) {
        case TControlKind::Button:
          cls = L"BUTTON";
          style |= BS_PUSHBUTTON | WS_TABSTOP;
          break;
        case TControlKind::Edit:
          cls = L"EDIT";
          style |= ES_AUTOHSCROLL | WS_TABSTOP;
          exStyle = WS_EX_CLIENTEDGE;
          break;
        case TControlKind::Label:
          style |= SS_LEFT | SS_NOPREFIX;
          break;
        case TControlKind::Plot:
          cls = kPlotClass;
          break;
      }
      HWND h = CreateWindowExW(
          exStyle, cls, Wide(TextOf(*c)).c_str(), style, c->Left, c->Top, c->Width, c->Height, hwnd,
          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
      // The plot's peer first: it keeps the font that WM_SETFONT hands over.
      if (c->Kind() == TControlKind::Plot)
        c->AttachPeer(std::make_unique<TWinPlotPeer>(*static_cast<TEnvelopePlot*>(c), h));
      else
        c->AttachPeer(std::make_unique<TWinControlPeer>(*c, h));
      SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      EnableWindow(h, c->Enabled() ? TRUE : FALSE);
      routes.Controls[id] = c;
      ++id;
    }
    FitLayout(form, hwnd, font, routes);

    UINT_PTR timerId = 1;
    for (const auto& t : form.Timers()) {
      routes.Timers[timerId] = t.get();
      t->AttachPeer(std::make_unique<TWinTimerPeer>(*t, hwnd, timerId));
      ++timerId;
    }
    FMainWindow = hwnd;
    form.AttachPeer(std::move(peer));
  }

  void Run(TForm& mainForm) override {
    mainForm.Peer()->Show();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      // The dialog manager gives the controls Tab and Enter handling.
      if (IsDialogMessageW(FMainWindow, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  void Terminate() override { PostQuitMessage(0); }

  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
    HWND owner = IsWindow(FMainWindow) && IsWindowVisible(FMainWindow) ? FMainWindow : nullptr;
    return MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), flags);
  }

 private:
  // The font on the screen may be wider than the one the layout was designed with (Wine has no
  // MS Sans Serif): the layout is scaled until every caption and label shows whole, and the
  // client area with it.
  static void FitLayout(TForm& form, HWND hwnd, HFONT font, const TFormRoutes& routes) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    auto need = [dc](const TControl& c) {
      const std::wstring text = Wide(TextOf(c));
      SIZE size{0, 0};
      GetTextExtentPoint32W(dc, text.empty() ? L" " : text.c_str(),
                            text.empty() ? 1 : static_cast<int>(text.size()), &size);
      switch (c.Kind()) {
        case TControlKind::Button:
          return TSize{static_cast<int>(size.cx) + 12, static_cast<int>(size.cy) + 8};
        case TControlKind::Edit:
          return TSize{0, static_cast<int>(size.cy) + 8};
        case TControlKind::Plot:
          // Its caption line and a little of the envelope; it takes the width it is given.
          return TSize{0, static_cast<int>(size.cy) + 20};
        case TControlKind::Label:
        default:
          // A wrapping label takes the width it is given.
          if (static_cast<const TLabel&>(c).WordWrap) return TSize{0, static_cast<int>(size.cy)};
          return TSize{static_cast<int>(size.cx), static_cast<int>(size.cy)};
      }
    };
    std::vector<const TControl*> controls;
    for (const auto& c : form.Controls()) controls.push_back(c.get());
    TLayoutScale scale;
    scale.Fit(controls, need);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);

    for (const auto& [id, c] : routes.Controls) {
      const TRect r = scale.Scaled(*c);
      MoveWindow(GetDlgItem(hwnd, id), r.Left, r.Top, r.Width, r.Height, FALSE);
    }
    // The client area the designed outer size leaves, scaled, inside this system's frame.
    RECT designed{0, 0, form.Width, form.Height};
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
    const int clientWidth = static_cast<int>(std::lround((designed.right - frameWidth) * scale.X));
    const int clientHeight =
        static_cast<int>(std::lround((designed.bottom - frameHeight) * scale.Y));
    SetWindowPos(hwnd, nullptr, 0, 0, clientWidth + frameWidth, clientHeight + frameHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  HWND FMainWindow = nullptr;
};

}  // namespace

std::unique_ptr<TApplicationBackend> CreateApplicationBackend() {
  return std::make_unique<TWinBackend>();
}
