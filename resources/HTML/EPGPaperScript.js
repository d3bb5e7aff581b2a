// Script of the paper view (its frameset, buttons and time table). Addresses with "epgpaper:"
// and "rectimer:" are commands to the program, which catches and refuses them.

// The event rows' functions (recTimer, SetCursor, Reveal) are the guide pages' own.
document.write('<script src="ZorbEPGscript.js"></' + 'script>');

function PaperCommand(word) { window.location.href = "epgpaper:" + word; }

function PaperData() { return top.Fr_data; }

function ShowColumns(show) {
  var data = PaperData();
  if (!data) return;
  data.document.getElementById("columns").style.display = show ? "" : "none";
  data.document.getElementById("timeView").style.display = show ? "none" : "";
}

// Shows a favourite's page in a column; the name goes in as text.
function ShowDataProgPaper(name, file, slot) {
  var data = PaperData();
  if (!data) return;
  ShowColumns(true);
  data.document.getElementById("iifd" + slot).src = file;
  var label = data["nifp" + slot].document.getElementById("CurPrg");
  if (label) label.textContent = name;
}

// The page counter ("1/2"); a blank hides it.
function PageCountInit(text) {
  var bar = top.Fr_buttons;
  var counter = bar && bar.document.getElementById("counter");
  if (counter) counter.textContent = text;
}

// Marks the refresh button while a recording keeps the guide from being updated.
function ShowRefreshButton(recording) {
  var bar = top.Fr_buttons;
  var button = bar && bar.document.getElementById("refresh");
  if (button) button.className = recording ? "btn recording" : "btn";
}

// Shows the table of what runs at the chosen hour (EPGPaper_time.htm, written by the program).
function CreateTimeView() {
  var data = PaperData();
  if (!data) return;
  ShowColumns(false);
  data.document.getElementById("timeFrame").src = "EPGPaper_time.htm?" + new Date().getTime();
}

// The hour list of the buttons bar: the program builds the time table.
function TimeSelected(select) {
  if (select.value) PaperCommand(select.value + "time");
}
