#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vrbolan {

class Application;
class Form;

// The Win32 window of a form: it mirrors the form's state.
class FormPeer {
  public:
    virtual ~FormPeer() = default;
    virtual void Refresh(const Form& form) = 0;
    // Paints the whole window and its controls now.
    virtual void Repaint() = 0;
};

// A window with its handlers. Created hidden. Making a hidden form visible
// runs OnShow first and puts it on the screen afterwards; making a visible
// form visible, or showing it again while its OnShow runs (a nested loop of
// a box or dialog serves other events meanwhile), does nothing. Closing runs OnCloseQuery; the main
// form's close then asks the application to end, a modal form's close ends its modal loop, any
// other form is hidden.
class Form {
  public:
    explicit Form(Application& application) : application_(application) {}
    virtual ~Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    Application& App() const { return application_; }

    const std::u16string& Caption() const { return caption_; }
    void SetCaption(std::u16string caption);
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetClientSize(int width, int height);
    std::uint32_t Color() const { return color_; }  // 0xRRGGBB
    void SetColor(std::uint32_t rgb);
    bool DoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool on);
    // Whether the title bar offers to minimise the window.
    bool MinimizeBox() const { return minimizeBox_; }
    void SetMinimizeBox(bool on);

    bool Visible() const { return visible_; }
    void Show();
    void Hide();
    // Shows the form modally (its owner disabled meanwhile) until it closes
    // or the application's end is requested; hidden afterwards.
    void ShowModal();
    bool Modal() const { return modal_; }
    void Close();
    // Paints the whole window at once (a refresh that changed many controls).
    void Repaint() const;

    bool IsMainForm() const { return mainForm_; }
    void SetMainForm(bool main) { mainForm_ = main; }

    std::function<void()> OnShow;
    // Returns false to refuse the close.
    std::function<bool()> OnCloseQuery;

    void SetPeer(FormPeer* peer);

  private:
    void Changed() const;

    Application& application_;
    std::u16string caption_;
    int clientWidth_ = 0, clientHeight_ = 0;
    std::uint32_t color_ = 0xF0F0F0;
    bool doubleBuffered_ = false;
    bool minimizeBox_ = true;
    bool visible_ = false;
    bool showing_ = false;  // OnShow runs
    bool modal_ = false;
    bool mainForm_ = false;
    FormPeer* peer_ = nullptr;
};

}  // namespace vrbolan
