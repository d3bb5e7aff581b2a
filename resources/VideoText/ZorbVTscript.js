// Script of the save-all index: expand(id) opens or closes the list under a station or a page
// group and turns its mark. Several stations may have a group of the same page number, so the
// list is the one that follows the clicked mark, when there is one.
function vtListAfter(link, id) {
  for (var node = link ? link.nextElementSibling : null; node; node = node.nextElementSibling) {
    if (node.tagName == "DIV") return node.id == id ? node : null;
  }
  return null;
}

function vtMarkBefore(list) {
  for (var node = list.previousElementSibling; node; node = node.previousElementSibling) {
    if (node.tagName == "DIV") return null;
    if (node.tagName == "A" && node.getElementsByTagName("IMG").length > 0) return node;
  }
  return null;
}

function expand(id) {
  var clicked = document.activeElement;
  var list = vtListAfter(clicked && clicked.tagName == "A" ? clicked : null, id) ||
             document.getElementById(id);
  if (!list) return;
  var open = list.style.display == "none";
  list.style.display = open ? "block" : "none";
  var mark = vtMarkBefore(list);
  var image = mark ? mark.getElementsByTagName("IMG")[0] : null;
  if (!image) return;
  var picture = open ? "spac_d.gif" : "spac_r.gif";
  image.src = picture;
  image.onmouseout = function() { this.src = picture; };
}
