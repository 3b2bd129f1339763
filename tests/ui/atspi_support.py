"""What the two scripts that drive the real window over AT-SPI share: finding the game among the
desktop's applications, and a bounded search of its accessible tree."""
import pyatspi


def game_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name in ("tarvel", "Тарвель"):
            return app
    return None


def find(root, pred):
    # Depth-first, bounded: the menu and the game screen hold a few hundred nodes.
    stack, seen = [root], 0
    while stack and seen < 5000:
        node = stack.pop()
        seen += 1
        try:
            if pred(node):
                return node
            stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))
        except Exception:
            continue
    return None
