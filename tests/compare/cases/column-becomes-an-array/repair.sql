alter table public.kh alter column dien_thoai type varchar(20)[]
    using case when dien_thoai is null then null else array[dien_thoai] end;
