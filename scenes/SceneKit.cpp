/*
 * Gives the scenes one way to make each kind of interface object, with a `RectTransform` added
 * ahead of the object's own component. `Popup` and `OpensPopup` build on the simpler helpers: the
 * first gives a panel its title and close control, the second ties a button to the account
 * controller that opens the panel. Their listeners hold handles, because they outlive the call
 * that adds them.
 */
#include "scenes/SceneKit.h"

#include "account/UserLoginHandler.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/RectTransform.h"
#include "scenes/Captions.h"
#include "scenes/ScreenLayout.h"
#include "scenes/Theme.h"

namespace citydrive::scenes {

GameObject& Panel(const std::string& name, GameObject* parent, bool active) {
    GameObject& panel = GameObject::Create(name, parent);
    panel.AddComponent<RectTransform>();
    panel.SetActive(active);
    return panel;
}

Text& Label(const std::string& name, GameObject* parent, const std::string& text) {
    GameObject& object = GameObject::Create(name, parent);
    object.AddComponent<RectTransform>();
    auto& label = object.AddComponent<Text>();
    label.text = text;
    return label;
}

Button& MakeButton(const std::string& name, GameObject* parent, std::function<void()> onClick) {
    GameObject& object = GameObject::Create(name, parent);
    object.AddComponent<RectTransform>();
    object.AddComponent<Image>();
    auto& button = object.AddComponent<Button>();
    // The caption is looked up by the object's name, so renaming a button can change or drop its
    // text.
    if (const std::string caption = CaptionOf(name); !caption.empty()) {
        Caption(button, caption);
    }
    if (onClick) {
        button.onClick.AddListener(std::move(onClick));
    }
    return button;
}

InputField& Field(const std::string& name, GameObject* parent, InputField::ContentType type) {
    GameObject& object = GameObject::Create(name, parent);
    object.AddComponent<RectTransform>();
    auto& field = object.AddComponent<InputField>();
    field.contentType = type;
    field.placeholder = PlaceholderOf(name);
    return field;
}

Text& Caption(Button& button, const std::string& caption) {
    GameObject& object = button.gameObject();
    // The text is a child named after its button: `Resume` gets `ResumeCaption`.
    return Label(object.name() + "Caption", &object, caption);
}

Image& Picture(const std::string& name, GameObject* parent, const std::string& sprite) {
    GameObject& object = GameObject::Create(name, parent);
    object.AddComponent<RectTransform>();
    auto& image = object.AddComponent<Image>();
    image.sprite = sprite;
    return image;
}

ModalPanel& Popup(GameObject& panel, const std::string& title, const std::string& closeName,
                  const std::function<void(Button&)>& wireClose) {
    Button& close = MakeButton(closeName, &panel);
    // The caller's listeners are added first, ahead of the one below that hides the panel.
    if (wireClose) {
        wireClose(close);
    }
    const Handle<GameObject> panelH = panel.handle();
    close.onClick.AddListener([panelH] { SetActive(panelH, false); });
    auto& popup = panel.AddComponent<ModalPanel>();
    Text& heading = Label(panel.name() + "Title", &panel, title);
    popup.title = heading.handle<Text>();
    popup.close = close.handle<Button>();
    // The title across the top, the close control at the top right.
    constexpr float kEdge = 16;
    // The sum of margin, close side and edge keeps the title clear of the close control in the
    // corner.
    Place(heading.gameObject(), Pin::Band, theme::kMargin, -kEdge,
          theme::kMargin + theme::kCloseSide + kEdge, theme::kCloseSide, Style::Title);
    Place(close.gameObject(), Pin::TopRight, -kEdge, -kEdge, theme::kCloseSide, theme::kCloseSide);
    return popup;
}

void OpensPopup(Button& button, UserLoginHandler& account, GameObject& panel,
                std::function<void()> opened) {
    const Handle<UserLoginHandler> accountH = account.handle<UserLoginHandler>();
    const Handle<GameObject> panelH = panel.handle();
    button.onClick.AddListener([accountH, panelH, opened = std::move(opened)] {
        UserLoginHandler* controller = accountH.get();
        if (controller == nullptr) {
            return;
        }
        GameObject* target = panelH.get();
        controller->PopUpPanel(target);
        // Checked after the call, so `opened` does not run for a panel that is gone or did not
        // come up.
        if (opened && target != nullptr && target->activeSelf()) {
            opened();
        }
    });
}

}  // namespace citydrive::scenes
