// Script of the guide's pages. Addresses with "rectimer:" and "epgpaper:" are commands to the
// program, which catches and refuses them.

// Brings a row of this page to its top; the frames around it stay where they are.
function ScrollToTop(element) {
  window.scrollTo(0, element.getBoundingClientRect().top + window.pageYOffset);
}

// Marks the programme on air and scrolls the page: opened at an hour anchor, the anchor's row
// comes to the top; opened at the current hour or without an hour, the programme on air.
function CorrigTop() {
  var onAir = MarkOnAir();
  window.setInterval(MarkOnAir, 30000);
  var hour = location.hash ? location.hash.substring(1) : "";
  if (onAir && (hour == "" || Number(hour) % 24 == new Date().getHours())) {
    ScrollToTop(onAir);
    return;
  }
  if (!hour) return;
  var anchor = document.getElementsByName(hour);
  if (anchor.length) ScrollToTop(anchor[0].closest("tr") || anchor[0]);
}

// The start and end (milliseconds) of the event of a time cell, from its token: the local
// start date and time (hour 00 written as 24) and the duration in hours and minutes.
function EventSpan(cell) {
  var token = cell.getAttribute("num");
  if (!token || token.length < 41) return null;
  var start = new Date(Number(token.substr(20, 4)), Number(token.substr(24, 2)) - 1,
                       Number(token.substr(26, 2)), Number(token.substr(28, 2)) % 24,
                       Number(token.substr(31, 2))).getTime();
  var minutes = Number(token.substr(36, 2)) * 60 + Number(token.substr(39, 2));
  if (isNaN(start) || isNaN(minutes)) return null;
  return { start: start, end: start + minutes * 60000 };
}

// Marks the row of the programme running now ("onAir") and unmarks the others; returns the
// marked row, or null when nothing of the page runs now.
function MarkOnAir() {
  var now = new Date().getTime();
  var marked = null;
  var cells = document.getElementsByClassName("cssTime");
  for (var i = 0; i < cells.length; ++i) {
    var row = cells[i].closest("tr");
    if (!row) continue;
    var span = EventSpan(cells[i]);
    var onAir = marked == null && span != null && span.start <= now && now < span.end;
    row.classList.toggle("onAir", onAir);
    if (onAir) marked = row;
  }
  return marked;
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
