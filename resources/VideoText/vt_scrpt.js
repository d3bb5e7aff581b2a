// Script of the teletext pages: stepping through the page links with the remote control.
// The window calls GotoPrevPageLink(), GotoNextPageLink() and NavigateToSelectedPageLink();
// the selected link is outlined.
var vtSelectedLink = -1;

function vtPageLinks() {
  return document.getElementsByTagName("A");
}

function vtMarkLink(index) {
  var links = vtPageLinks();
  for (var i = 0; i < links.length; i++)
    links[i].style.outline = (i == index) ? "2px solid #FFFFFF" : "";
  vtSelectedLink = index;
}

function vtStepLink(step) {
  var links = vtPageLinks();
  if (links.length == 0) return;
  var next = vtSelectedLink + step;
  if (vtSelectedLink < 0) next = (step > 0) ? 0 : links.length - 1;
  if (next >= links.length) next = 0;
  if (next < 0) next = links.length - 1;
  vtMarkLink(next);
}

function GotoPrevPageLink() { vtStepLink(-1); }

function GotoNextPageLink() { vtStepLink(1); }

function NavigateToSelectedPageLink() {
  var links = vtPageLinks();
  if (vtSelectedLink >= 0 && vtSelectedLink < links.length)
    window.location.href = links[vtSelectedLink].href;
}
