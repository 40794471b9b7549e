"use strict";
// The gallery's page: a grid of cards from window.kelvoCatalogue (the
// catalogue.js beside this file), filtered and sorted in place. Only the rows
// on screen exist as elements, so that a collection of any size opens at
// once. Every text from a header or a name goes in as text, never as markup.
(function () {
  const CARD_WIDTH = 272, CARD_HEIGHT = 392, GAP = 12, SPARE_ROWS = 2;
  const cards = (window.kelvoCatalogue || []).map(cardOf);
  let shown = [];
  let columns = 1;
  let drawn = "";

  const $ = (id) => document.getElementById(id);
  const grid = $("grid"), holder = $("cards");

  function element(tag, className, text) {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined) made.textContent = text;
    return made;
  }

  function folderOf(path) {
    const slash = path.lastIndexOf("/");
    return slash < 0 ? "." : path.slice(0, slash) || "/";
  }

  // A relative name inside the gallery as a link: each part escaped.
  function urlOf(name) {
    return name.split("/").map(encodeURIComponent).join("/");
  }

  function firstLine(text) {
    return (text || "").split(/\r?\n/, 1)[0];
  }

  function cardOf(line, index) {
    // A member of an archive is shown inside the archive, as a folder.
    const path = (line.path || "") + (typeof line.member === "string" ? "/" + line.member : "");
    const picture = line.picture || null;
    const search = [path, line.comment, line.hidden_comment, line.user_name, line.saver]
      .filter((part) => typeof part === "string").join("\n").toLowerCase();
    return {
      line, index, path, picture, search,
      folder: folderOf(path),
      size: line.size || 0,
      damaged: picture !== null && picture.status === "damaged",
      decoded: picture !== null,
    };
  }

  function marks(card) {
    if (card.damaged) {
      return ["mark", "damaged: breaks at row " + card.picture.rows + " of " + card.line.height];
    }
    if (!card.decoded) return ["mark none", card.line.read_end === "early_end" ? "header ends early" : "no picture"];
    return null;
  }

  function facts(line) {
    const parts = [];
    if (line.width != null) parts.push(line.width + "\u00d7" + line.height);
    if (line.colors != null) parts.push(line.colors + " colours");
    if (line.dot_ratio) {
      const ratio = line.dot_ratio;
      parts.push(ratio.vertical && ratio.horizontal ? "dots " + ratio.vertical + ":" + ratio.horizontal : "square dots");
    }
    return parts.join(", ");
  }

  function makeCard(card) {
    const line = card.line, gallery = line.gallery || {};
    const box = element("div", card.damaged ? "card damaged" : "card");
    box.tabIndex = 0;
    box.dataset.index = String(card.index);
    box.setAttribute("role", "button");
    const thumb = element("div", "thumb");
    if (gallery.thumbnail) {
      const image = element("img");
      image.loading = "lazy";
      image.decoding = "async";
      image.alt = "";
      image.width = gallery.thumbnail_width;
      image.height = gallery.thumbnail_height;
      image.src = "thumbnails/" + urlOf(gallery.thumbnail);
      thumb.append(image);
    }
    box.append(thumb, element("div", "path", card.path));
    box.lastChild.title = card.path;
    box.append(element("div", "facts", facts(line)));
    const who = [line.saver ? "saver " + line.saver.trim() : "", line.user_name ? "user " + line.user_name : ""];
    box.append(element("div", "facts", who.filter(Boolean).join(", ")));
    box.append(element("div", "comment", firstLine(line.comment)));
    const mark = marks(card);
    if (mark) box.append(element("span", mark[0], mark[1]));
    return box;
  }

  // Places the rows that are on screen (and a few around them).
  function draw(force) {
    columns = Math.max(1, Math.floor((grid.clientWidth - GAP) / (CARD_WIDTH + GAP)));
    const rows = Math.ceil(shown.length / columns);
    holder.style.height = rows * (CARD_HEIGHT + GAP) + "px";
    const top = window.scrollY - grid.offsetTop;
    const first = Math.max(0, Math.floor(top / (CARD_HEIGHT + GAP)) - SPARE_ROWS);
    const last = Math.min(rows, Math.ceil((top + window.innerHeight) / (CARD_HEIGHT + GAP)) + SPARE_ROWS);
    const key = first + ":" + last + ":" + columns;
    if (!force && key === drawn) return;
    drawn = key;
    const made = [];
    for (let i = first * columns; i < Math.min(shown.length, last * columns); ++i) {
      const box = makeCard(shown[i]);
      box.style.left = (i % columns) * (CARD_WIDTH + GAP) + "px";
      box.style.top = Math.floor(i / columns) * (CARD_HEIGHT + GAP) + "px";
      made.push(box);
    }
    holder.replaceChildren(...made);
  }

  const sorters = {
    name: (a, b) => compareText(a.path, b.path),
    size: (a, b) => a.size - b.size || compareText(a.path, b.path),
    folder: (a, b) => compareText(a.folder, b.folder) || compareText(a.path, b.path),
  };
  function compareText(a, b) {
    return a < b ? -1 : a > b ? 1 : 0;
  }

  // The cards the filters let through, in the order asked for.
  function choose() {
    const words = $("filter").value.toLowerCase().split(/\s+/).filter(Boolean);
    const colours = $("colours").value, saver = $("saver").value, folder = $("folder").value;
    const damagedOnly = $("damaged").checked;
    shown = cards.filter((card) =>
      (!damagedOnly || card.damaged) &&
      (!colours || String(card.line.colors) === colours) &&
      (!saver || card.line.saver === saver) &&
      (!folder || card.folder === folder) &&
      words.every((word) => card.search.includes(word)));
    shown.sort(sorters[$("sort").value] || sorters.name);
    $("count").textContent = shown.length + " of " + cards.length + " pictures";
    draw(true);
  }

  function fillChoices(select, values) {
    for (const value of [...new Set(values)].sort()) {
      const option = element("option", "", value);
      option.value = value;
      select.append(option);
    }
  }

  function headerValue(key, value) {
    const cell = element("td");
    if (key === "palette" && Array.isArray(value)) {
      const swatches = element("div", "swatches");
      value.forEach((colour, i) => {
        const swatch = element("span", "swatch");
        swatch.style.backgroundColor = colour;
        swatch.title = i.toString(16) + ": " + colour;
        swatches.append(swatch);
      });
      cell.append(swatches);
    } else if (value !== null && typeof value === "object") {
      cell.textContent = plain(value);
    } else {
      cell.textContent = value === null ? "\u2014" : String(value);
    }
    return cell;
  }

  // A member that is an object or a list, as words: "left 32, top 16".
  function plain(value) {
    if (value === null) return "\u2014";
    if (typeof value !== "object") return String(value);
    if (Array.isArray(value)) {
      return value.length ? value.map((item) => item && item.text ? item.text : plain(item)).join("; ") : "\u2014";
    }
    return Object.entries(value).map(([key, item]) =>
      key.replace(/_/g, " ") + " " + (item && typeof item === "object" ? "(" + plain(item) + ")" : plain(item))).join(", ");
  }

  function headerRow(label, cell) {
    const row = element("tr");
    row.append(element("th", "", label), cell);
    return row;
  }

  // The header's every field, as --json gives it, and the colours drawn.
  function showHeader(line) {
    const table = $("viewer-header");
    const rows = [];
    for (const [key, value] of Object.entries(line)) {
      if (key === "gallery" || key.endsWith("_hex") && value === null) continue;
      rows.push(headerRow(key.replace(/_/g, " "), headerValue(key, value)));
    }
    const gallery = line.gallery || {};
    if (gallery.palette && gallery.palette.length) {
      rows.push(headerRow("colours drawn", headerValue("palette", gallery.palette)));
    }
    table.replaceChildren(...rows);
  }

  // The picture as large as fits, its dots widened by whole numbers only.
  function open(card) {
    const line = card.line, gallery = line.gallery || {};
    $("viewer-title").textContent = card.path;
    const png = $("viewer-png"), original = $("viewer-original"), image = $("viewer-image");
    png.hidden = !gallery.png;
    image.hidden = !gallery.png;
    if (gallery.png) {
      png.href = "pictures/" + urlOf(gallery.png);
      const dotWidth = gallery.dot_width || 1, dotHeight = gallery.dot_height || 1;
      const room = Math.max(1, Math.min(
        Math.floor(window.innerWidth * 0.6 / (line.width * dotWidth)),
        Math.floor((window.innerHeight - 80) / (line.height * dotHeight))));
      image.width = line.width * dotWidth * room;
      image.height = line.height * dotHeight * room;
      image.src = png.href;
    }
    original.href = gallery.original || "";
    showHeader(line);
    $("viewer").hidden = false;
    $("viewer-close").focus();
  }

  function close() {
    $("viewer").hidden = true;
    $("viewer-image").removeAttribute("src");
  }

  function cardFrom(target) {
    const box = target.closest(".card");
    return box ? cards[Number(box.dataset.index)] : null;
  }

  fillChoices($("saver"), cards.map((card) => card.line.saver).filter((saver) => typeof saver === "string"));
  fillChoices($("folder"), cards.map((card) => card.folder));
  for (const id of ["filter", "colours", "saver", "folder", "damaged", "sort"]) {
    $(id).addEventListener(id === "filter" ? "input" : "change", choose);
  }
  holder.addEventListener("click", (event) => {
    const card = cardFrom(event.target);
    if (card) open(card);
  });
  holder.addEventListener("keydown", (event) => {
    const card = cardFrom(event.target);
    if (card && (event.key === "Enter" || event.key === " ")) {
      event.preventDefault();
      open(card);
    }
  });
  $("viewer-close").addEventListener("click", close);
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && !$("viewer").hidden) close();
  });
  let pending = false;
  const redraw = () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => { pending = false; draw(false); });
  };
  window.addEventListener("scroll", redraw, { passive: true });
  window.addEventListener("resize", redraw);
  choose();
}());
