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
