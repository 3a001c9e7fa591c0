create table public.t(id integer, ten text, ngay date, flag boolean, tags text[]);
create index t_ten_idx on public.t(lower(ten));
create index t_ngay_idx on public.t(ngay desc nulls last) include (ten);
create unique index t_id_uq on public.t(id);
create unique index t_id_partial on public.t(id) where not flag;
create index t_ten_hash on public.t using hash (ten);
create index t_tags_gin on public.t using gin (tags);
create index t_ten_pattern on public.t(ten text_pattern_ops);
