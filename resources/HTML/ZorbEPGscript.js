// Script of the guide's pages. Addresses with "rectimer:" and "epgpaper:" are commands to the
// program, which catches and refuses them.

// Scrolls a page opened at an hour anchor so that the anchor's row is at the top.
function CorrigTop() {
  if (!location.hash) return;
  var anchor = document.getElementsByName(location.hash.substring(1));
  if (anchor.length) anchor[0].scrollIntoView(true);
}

// Plans a recording of the event whose time cell was clicked.
function recTimer(cell) {
  var token = cell.getAttribute("num");
  if (token) window.location.href = "rectimer:" + token;
}

// The pointer shows whether the event has a longer description.
function SetCursor(element, id) {
  element.style.cursor = document.getElementById(String(id)) ? "pointer" : "default";
}

// Shows or hides the longer description of an event.
function Reveal(element, id) {
  var row = document.getElementById(String(id));
  if (row) row.style.display = (row.style.display == "table-row") ? "none" : "table-row";
}

// The data frame of the guide: columns 0 to 6, each a name frame and a page frame.
function GuideData() { return top.Fr_data; }

// Opens a service's page in the first column that is not locked, showing it when hidden.
function ShowDataProg(name, file) {
  var data = GuideData();
  if (!data) return;
  var hour = new Date().getHours();
  for (var i = 0; i < 7; ++i) {
    var nameFrame = data["nifp" + i];
    var label = nameFrame && nameFrame.document.getElementById("CurPrg");
    if (label && label.getAttribute("winLocked") == "1") continue;
    data.document.getElementById("PN" + i).style.display = "";
    data.document.getElementById("DA" + i).style.display = "";
    data.document.getElementById("iifd" + i).src = file + "#" + (hour < 10 ? "0" : "") + hour;
    if (label) {
      label.textContent = name;
      label.setAttribute("win", String(i));
    }
    return;
  }
}

// Locks a column, so that the next service opens in the column beside it.
function lock() {
  var label = document.getElementById("CurPrg");
  if (!label) return;
  label.setAttribute("winLocked", label.getAttribute("winLocked") == "1" ? "0" : "1");
}

// Prints the page of a column.
function PrintIt(column) {
  var data = GuideData();
  var frame = data && data["nifd" + column];
  if (frame) frame.print();
  return false;
}

// Adds the hours 00:00 to 23:00 to a list, valued "00" to "23".
function AddHourOptions(select) {
  for (var h = 0; h < 24; ++h) {
    var hour = (h < 10 ? "0" : "") + h;
    select.add(new Option(hour + ":00", hour));
  }
}

// Jumps every shown column to an hour.
function JumpToHour(hour) {
  var data = GuideData();
  if (!data) return;
  for (var i = 0; i < 7; ++i) {
    var frame = data.document.getElementById("iifd" + i);
    if (frame && frame.src && frame.src.indexOf("ZorbEPGVoid") < 0)
      frame.src = frame.src.split("#")[0] + "#" + hour;
  }
}
