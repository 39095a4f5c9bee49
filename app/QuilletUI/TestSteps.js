// The steps the QML test cases share: finding items below a view and the entries of a menu.
.pragma library

// The first item named `name` at or below `item` (visual children only); null when none.
function findChildIn(item, name) {
    if (item.objectName === name)
        return item
    const children = item.children
    for (let i = 0; i < children.length; ++i) {
        const found = findChildIn(children[i], name)
        if (found)
            return found
    }
    return null
}

// Every item named `name` at or below `item`, appended to `found`, which it gives back.
function findAllIn(item, name, found) {
    if (item.objectName === name)
        found.push(item)
    for (let i = 0; i < item.children.length; ++i)
        findAllIn(item.children[i], name, found)
    return found
}

// Every item below `item`, the content of flickables included.
function allChildren(item) {
    let out = []
    const children = Array.from(item.children || [])
    const content = item.contentItem
    if (content && content.children !== undefined && children.indexOf(content) < 0)
        children.push(content)
    for (const child of children) {
        out.push(child)
        out = out.concat(allChildren(child))
    }
    return out
}

// The entry of `menu` whose object name is `name`; null when there is none.
function menuEntry(menu, name) {
    for (let i = 0; i < menu.count; ++i) {
        if (menu.itemAt(i) && menu.itemAt(i).objectName === name)
            return menu.itemAt(i)
    }
    return null
}

// Whether `item` draws through an effect: a shader effect (every blur, shadow, mask and gradient
// effect is one), an offscreen copy of an item, or a layer.
function drawsThroughEffect(item) {
    return ("fragmentShader" in item && "vertexShader" in item)
        || ("sourceItem" in item && "hideSource" in item)
        || (item.layer !== undefined && item.layer !== null && item.layer.enabled)
}

// The effects (as drawsThroughEffect tells them) at or below `item` that lie inside an entry of a
// list, grid or row: an item that a Repeater or a view made for one entry of its model, so that
// the effect is drawn once per entry. Each is given as "entry > effect". Items made whose object
// name is in `pages` are whole pages (one per step of a navigation stack), not entries: only the
// entries inside them count.
function effectsInEntries(item, pages) {
    const wholePages = new Set(pages || [])
    const found = []
    const walk = (node, entry) => {
        if (entry !== null && drawsThroughEffect(node))
            found.push(String(entry) + " > " + String(node))
        const children = node.children || []
        const made = new Set()
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            // A Repeater's entries are its siblings.
            if (typeof child.itemAt === "function" && child.contentItem === undefined
                    && child.delegate !== undefined) {
                for (let e = 0; e < child.count; ++e)
                    made.add(child.itemAt(e))
            }
        }
        // A view's entries are the children of its content item.
        const view = node.parent
        const ofView = view && typeof view.itemAtIndex === "function" && view.contentItem === node
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            const isEntry = (ofView || made.has(child)) && !wholePages.has(child.objectName)
            walk(child, entry !== null ? entry : isEntry ? child : null)
        }
    }
    walk(item, null)
    return found
}
