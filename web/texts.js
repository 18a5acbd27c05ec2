// Every text the page itself says, one table per language. A value is the
// text, or a function of the numbers and names it tells. What the core says
// (the faults found and why an entry gets no file) are the command's own
// words, in English, and stay so in every language; names, sizes, dates and
// times are shown as the command lists them.
'use strict';

window.DimcutTexts = {
  en: {
    languageName: 'English',
    title: 'dimcut: files from D88 floppy-disk images',
    lead: 'Take the files out of a D88 floppy-disk image: every disk, every file, with its date. ' +
        'Nothing is uploaded and nothing is installed.',
    privacyStrong: 'Your image stays on this computer.',
    privacy: ' This page reads it here, in the browser, and makes no network request of any ' +
        'kind: no server, no fonts, no analytics. It works offline, from a saved copy too.',
    language: 'Language',
    choose: 'Choose a .d88 image',
    dropHelp: 'or drop it anywhere on this page.',
    recursive: 'Show the files inside subdirectories too',
    cancel: 'Cancel',
    filter: 'Filter',
    filterHelp: 'Patterns as the dimcut command takes them, apart by spaces: * ? [...], ' +
        'letters in either case; * also matches /.',
    zipAll: 'Download all files as .zip',
    zipChosen: (n) => 'Zip the chosen (' + n + ')',
    chooseShown: 'Choose all shown',
    chooseNone: 'Choose none',
    footer: (version) => 'dimcut ' + version + ' for the browser. MIT licence (',
    footerEnd: '). The same core as the dimcut command, compiled to WebAssembly.',
    // Steps.
    reading: (name) => 'Reading ' + name + ' …',
    listing: (done, total) => 'Reading disk ' + done + ' of ' + total + ' …',
    zipping: (done, total) => 'Packing disk ' + done + ' of ' + total + ' …',
    listed: (name, disks, files) => 'Listed ' + name + ': ' + disks +
        (disks === 1 ? ' disk, ' : ' disks, ') + files + (files === 1 ? ' file.' : ' files.'),
    summary: (name, disks, files) => name + ': ' + disks + (disks === 1 ? ' disk, ' : ' disks, ') +
        files + (files === 1 ? ' file' : ' files'),
    zipReady: (files) => 'The zip is ready: ' + files + (files === 1 ? ' file.' : ' files.'),
    readingCancelled: 'Reading cancelled.',
    zipCancelled: 'Zip cancelled.',
    matched: (shown, total) => shown + ' of ' + total + ' entries match.',
    unfound: (patterns) => 'Not found in the image: ' + patterns.join(' '),
    // Failures.
    notAnImage: (name) => name + ' is not a D88 disk image: ',
    notLikeAnImage: (name) => name + ' does not look like a D88 disk image: ',
    notLikeAnImageEnd: '. What can be read of it is shown below.',
    shorterThanHeader: (header) => 'it is shorter than one disk header (' + header + ' bytes)',
    firstDiskSizeWrong: (stated, size) => 'its first disk header gives a disk size of ' + stated +
        ' bytes, and the file has ' + size,
    couldNotRead: (name, why) => name + ' could not be read: ' + why + '.',
    zipFailed: (why) => 'The zip could not be made: ' + why + '.',
    // Disks and entries.
    disk: (n) => 'Disk ' + n,
    noName: ' (no name)',
    writeProtected: ' (write-protected)',
    diskFaults: 'Faults of this disk:',
    noEntries: 'No entries.',
    skipTable: (n) => 'Skip the table of disk ' + n,
    endOfDisk: (n) => 'End of disk ' + n,
    zipDisk: (n) => 'Zip disk ' + n,
    headings: ['Choose', 'Name', 'Size', 'Date', 'Time', 'Attributes', 'File'],
    chooseEntry: (path, disk) => 'Choose ' + path + ' of disk ' + disk,
    download: 'Download',
    downloadEntry: (path, disk) => 'Download ' + path + ' of disk ' + disk,
    preview: 'Preview',
    previewEntry: (path, disk) => 'Preview ' + path + ' of disk ' + disk,
    folder: 'folder',
    label: 'label',
    noFile: 'no file: ',
    damaged: 'damaged',
    damagedEntry: (path, faults) => path + ' is damaged: ' + faults +
        (faults === 1 ? ' fault' : ' faults'),
    // The zip's note.
    diskFolders: 'Two disks hold files of the same name, so each disk\'s files are in a folder ' +
        'of their own (01, 02, …).',
    zipRefused: (n) => n + (n === 1 ? ' chosen entry gets' : ' chosen entries get') +
        ' no file in the zip:',
    zipDamaged: (n) => n + (n === 1 ? ' file in the zip is' : ' files in the zip are') +
        ' damaged:',
    // The preview.
    previewOf: (path) => 'Preview of ' + path,
    previewText: (shown, size) => shown < size ?
        'Text, the first ' + shown + ' of ' + size + ' bytes.' : 'Text, ' + size + ' bytes.',
    previewHex: (shown, size) => shown < size ?
        'Not text: the first ' + shown + ' of ' + size + ' bytes in hex.' :
        'Not text: ' + size + ' bytes in hex.',
    close: 'Close',
  },
  ja: {
    languageName: '日本語',
    title: 'dimcut: D88 フロッピーディスクイメージからファイルを取り出す',
    lead: 'D88 フロッピーディスクイメージからファイルを取り出します。すべてのディスクの、' +
        'すべてのファイルを、日付とともに。アップロードもインストールもしません。',
    privacyStrong: 'イメージはこのコンピューターから出ません。',
    privacy: 'このページはブラウザーの中で読み込み、ネットワークへの要求を一切しません。' +
        'サーバーもフォントも解析もありません。オフラインでも、保存したコピーからでも動きます。',
    language: '言語',
    choose: '.d88 イメージを選ぶ',
    dropHelp: 'または、このページのどこかにドロップしてください。',
    recursive: 'サブディレクトリの中のファイルも表示する',
    cancel: '中止',
    filter: '絞り込み',
    filterHelp: 'dimcut コマンドと同じパターン（空白で区切る）: * ? [...]、英字の大文字小文字は区別しない。' +
        '* は / にも一致します。',
    zipAll: 'すべてのファイルを .zip でダウンロード',
    zipChosen: (n) => '選んだものを zip に（' + n + '）',
    chooseShown: '表示中をすべて選ぶ',
    chooseNone: '選択を解除',
    footer: (version) => 'ブラウザー版 dimcut ' + version + '。MIT ライセンス（',
    footerEnd: '）。dimcut コマンドと同じコアを WebAssembly にコンパイルしたものです。',
    reading: (name) => name + ' を読み込み中 …',
    listing: (done, total) => 'ディスク ' + done + ' / ' + total + ' を読み込み中 …',
    zipping: (done, total) => 'ディスク ' + done + ' / ' + total + ' を zip に詰めています …',
    listed: (name, disks, files) => name + ' を一覧にしました: ディスク ' + disks + ' 枚、ファイル ' +
        files + ' 個。',
    summary: (name, disks, files) => name + ': ディスク ' + disks + ' 枚、ファイル ' + files + ' 個',
    zipReady: (files) => 'zip ができました: ファイル ' + files + ' 個。',
    readingCancelled: '読み込みを中止しました。',
    zipCancelled: 'zip の作成を中止しました。',
    matched: (shown, total) => total + ' 項目中 ' + shown + ' 項目が一致します。',
    unfound: (patterns) => 'イメージに見つかりません: ' + patterns.join(' '),
    notAnImage: (name) => name + ' は D88 ディスクイメージではありません: ',
    notLikeAnImage: (name) => name + ' は D88 ディスクイメージに見えません: ',
    notLikeAnImageEnd: '。読み取れた内容を下に示します。',
    shorterThanHeader: (header) => 'ディスクヘッダー 1 つ分（' + header + ' バイト）より短いファイルです',
    firstDiskSizeWrong: (stated, size) => '最初のディスクヘッダーのディスクサイズは ' + stated +
        ' バイトですが、ファイルは ' + size + ' バイトです',
    couldNotRead: (name, why) => name + ' を読み込めませんでした: ' + why + '。',
    zipFailed: (why) => 'zip を作れませんでした: ' + why + '。',
    disk: (n) => 'ディスク ' + n,
    noName: '（名前なし）',
    writeProtected: '（書き込み禁止）',
    diskFaults: 'このディスクの損傷:',
    noEntries: '項目がありません。',
    skipTable: (n) => 'ディスク ' + n + ' の表を飛ばす',
    endOfDisk: (n) => 'ディスク ' + n + ' の終わり',
    zipDisk: (n) => 'ディスク ' + n + ' を zip に',
    headings: ['選択', '名前', 'サイズ', '日付', '時刻', '属性', 'ファイル'],
    chooseEntry: (path, disk) => 'ディスク ' + disk + ' の ' + path + ' を選ぶ',
    download: 'ダウンロード',
    downloadEntry: (path, disk) => 'ディスク ' + disk + ' の ' + path + ' をダウンロード',
    preview: 'プレビュー',
    previewEntry: (path, disk) => 'ディスク ' + disk + ' の ' + path + ' をプレビュー',
    folder: 'フォルダー',
    label: 'ラベル',
    noFile: 'ファイルなし: ',
    damaged: '損傷',
    damagedEntry: (path, faults) => path + ' は損傷しています: ' + faults + ' 件',
    diskFolders: '同じ名前のファイルを持つディスクが 2 枚以上あるため、ディスクごとのフォルダー' +
        '（01、02、…）に入れました。',
    zipRefused: (n) => '選んだ項目のうち ' + n + ' 個は zip にファイルがありません:',
    zipDamaged: (n) => 'zip の中の ' + n + ' 個のファイルは損傷しています:',
    previewOf: (path) => path + ' のプレビュー',
    previewText: (shown, size) => shown < size ?
        'テキスト、' + size + ' バイトのうち最初の ' + shown + ' バイト。' :
        'テキスト、' + size + ' バイト。',
    previewHex: (shown, size) => shown < size ?
        'テキストではありません: ' + size + ' バイトのうち最初の ' + shown + ' バイトを 16 進で。' :
        'テキストではありません: ' + size + ' バイトを 16 進で。',
    close: '閉じる',
  },
};
